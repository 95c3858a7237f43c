// The content examples of docs/CONTENT.md load as the game loads its own files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "gameplay/LevelConfig.h"
#include "gameplay/PickUp.h"

namespace fs = std::filesystem;

namespace {

// One block of the document. The path carries no ".json", because the pattern in Examples() leaves
// the ending outside its group: the test adds it when it writes the file and leaves it out when it
// loads the resource.
struct Example {
    std::string path;  // resource path, from the "File `...json`" line above the block
    std::string json;
};

// Every ```json block that follows a line naming its file.
std::vector<Example> Examples(const std::string& markdown) {
    std::vector<Example> out;
    // Only line ends may stand between the line that names the file and its block. [\s\S] is used
    // because a dot does not match a line end, and the lazy *? stops at the first closing fence
    // instead of running on into the next example.
    const std::regex block("File `([^`]+)\\.json`[^\n]*\n+```json\n([\\s\\S]*?)```");
    for (std::sregex_iterator it(markdown.begin(), markdown.end(), block), end; it != end; ++it)
        out.push_back({(*it)[1].str(), (*it)[2].str()});
    return out;
}

TEST(DocsTest, TheContentExamplesLoadWithoutErrors) {
    std::ifstream in(fs::path(PEL_SOURCE_DIR) / "docs" / "CONTENT.md");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::vector<Example> examples = Examples(ss.str());
    // The loads below go by position, the template first and the level second, so a new or moved
    // example needs a change here too. A document that cannot be read gives no examples and stops
    // here, before any indexing.
    ASSERT_EQ(examples.size(), 2u) << "a template and a level definition";

    const fs::path assets = fs::temp_directory_path() / ("pel_docs_" + std::to_string(::getpid()));
    fs::remove_all(assets);
    for (const Example& e : examples) {
        fs::create_directories((assets / e.path).parent_path());
        std::ofstream(assets / (e.path + ".json")) << e.json;
    }
    // The template names a physics layer, which comes from the real configuration.
    fs::create_directories(assets / "Configs");
    fs::copy_file(fs::path(PEL_SOURCE_DIR) / "assets/Configs/PhysicsLayers.json",
                  assets / "Configs/PhysicsLayers.json");

    // The assets folder is a setting of the whole process, so the old one is kept to be put back
    // after the loads.
    const std::string saved = engine::Resources::AssetsFolder();
    engine::Resources::SetAssetsFolder(assets.string());
    {
        engine::Log::Capture log;
        auto* pickUp = engine::Resources::Load<Pel::PickUp>(examples[0].path);
        ASSERT_NE(pickUp, nullptr) << examples[0].path;
        EXPECT_EQ(pickUp->type, Pel::PickUpSpawner::PickUpType::Heal);
        EXPECT_TRUE(pickUp->isOneTime);
        EXPECT_NE(pickUp->transform()->Find("Visual/Bar"), nullptr);

        auto* level = engine::Resources::LoadAsset<Pel::LevelConfig>(examples[1].path);
        ASSERT_NE(level, nullptr) << examples[1].path;
        // These values repeat the example in the document; edit both together.
        EXPECT_EQ(level->killCountToWin, 4);
        EXPECT_EQ(level->bots, (std::vector<int>{0, 2, 1, 3, 2}));
        // A load can hand back an object and still log an error on the way, so the pointers alone
        // do not prove the example good.
        EXPECT_EQ(log.Count(engine::LogType::Error), 0)
            << (log.Entries().empty() ? "" : log.Entries()[0].message);
    }
    engine::Resources::SetAssetsFolder(saved);
    fs::remove_all(assets);
}

}  // namespace
