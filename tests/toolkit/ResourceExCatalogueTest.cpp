// The build-time generator of the resource catalogue (tools/catalogue/make_catalogue.py), run
// on folders made here, and its output read back by the catalogue.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "toolkit/ResourceEx.h"

namespace Tavrik {
namespace {

// A status of -1 means the generator could not be started or did not exit by itself, so it matches
// neither the 0 nor the 1 that the tests expect.
struct Result {
    int status = -1;
    std::string output;  // what the generator printed
};

// Each test works in its own temporary folder. The catalogue is written to dir/out, beside the
// assets folder and not inside it, so a second run does not pick up the output of the first.
class CatalogueGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pel_catalogue_gen_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        assets = dir + "/assets";
        std::filesystem::create_directories(assets);
    }
    // The loaded catalogue and the assets folder outlive the fixture, so both are put back before
    // the temporary files go.
    void TearDown() override {
        ResourceEx::Unload();
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        std::filesystem::remove_all(dir);
    }
    void Touch(const std::string& path) {
        std::filesystem::path file = assets + "/" + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "{}";
    }
    // The single quotes keep the shell from expanding Theme_* itself, so the generator receives
    // the pattern. The extra text is not quoted and may hold several options. Standard error is
    // joined to standard output because the tests look for file names in the messages.
    Result Generate(const std::string& extra = "", const char* type = "Tavrik.ResourceEx") {
        std::string command =
            "python3 " + std::string(PEL_SOURCE_DIR) + "/tools/catalogue/make_catalogue.py --assets '" +
            assets + "' --out '" + dir + "/out/Configs/ResourceEx.json' --type " + type +
            " --strict 'Game/Levels/' --strict 'Game/Roads/Segments/Theme_*/' --no-id-ok End " + extra +
            " 2>&1";
        Result r;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return r;
        char buf[512];
        // The output is drained before pclose, since closing the pipe early could stop a generator
        // that is still printing. The buffer has no terminating zero, hence the explicit length.
        while (size_t n = fread(buf, 1, sizeof buf, p))
            r.output.append(buf, n);
        int status = pclose(p);
        // pclose gives a wait status and not the exit code: an exit with 1 has to be unpacked to
        // read as 1, and an end by a signal becomes -1.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    // Parsing throws when the file does not exist, so callers assert a status of 0 first.
    engine::Json Output() {
        std::ifstream in(dir + "/out/Configs/ResourceEx.json");
        return engine::Json::parse(in);
    }
    std::string dir, assets;
};

// Records are sorted by path as text, which puts Level_10 before Level_2. Core and End have no
// number and are left out, and so is .hidden/Level_3 in spite of its number.
TEST_F(CatalogueGeneratorTest, RecordsCarryFolderNameTagsAndIdsInPathOrder) {
    Touch("Game/Levels/Level_10.json");
    Touch("Game/Levels/Level_2.json");
    Touch("Game/Levels/Level_01.json");
    Touch("Game/Roads/Segments/Theme_1/Segment_3_07.json");
    Touch("Game/Roads/Segments/Theme_1/End.json");
    Touch("Musics/Theme 4.ogg");
    Touch("Configs/Core.json");
    Touch("Top_5.txt");
    Touch(".hidden/Level_3.json");
    Result r = Generate();
    ASSERT_EQ(r.status, 0) << r.output;
    engine::Json j = Output();
    EXPECT_EQ(j["asset"], "Tavrik.ResourceEx");
    EXPECT_EQ(j["justFilesWithId"], true);
    std::vector<std::string> paths;
    for (auto& f : j["files"])
        paths.push_back(f["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "Game/Levels/Level_01", "Game/Levels/Level_10", "Game/Levels/Level_2",
                         "Game/Roads/Segments/Theme_1/Segment_3_07", "Musics/Theme 4", "Top_5"}));
    const engine::Json& seg = j["files"][3];
    EXPECT_EQ(seg["dire"], "Game/Roads/Segments/Theme_1/");
    EXPECT_EQ(seg["name"], "Segment_3_07");
    // Each number in the name becomes an id, in order and without leading zeros: Segment_3_07
    // gives 3 and 7.
    EXPECT_EQ(seg["ids"], engine::Json({3, 7}));
    EXPECT_EQ(seg["tags"], engine::Json({"json"}));
    EXPECT_EQ(j["files"][4]["tags"], engine::Json({"ogg"}));
    EXPECT_EQ(j["files"][5]["dire"], "/");

    // Read back by the catalogue: the folder in id order.
    std::filesystem::create_directories(assets + "/Configs");
    // The generator wrote outside the assets folder, while the catalogue is read from Configs
    // inside it.
    std::filesystem::copy_file(dir + "/out/Configs/ResourceEx.json", assets + "/Configs/ResourceEx.json");
    engine::Resources::SetAssetsFolder(assets);
    // Without this, a catalogue loaded earlier could answer in place of the copied one.
    ResourceEx::Unload();
    std::vector<std::string> levels;
    for (auto* f : ResourceEx::LoadAll("Game/Levels", false))
        levels.push_back(f->name);
    // Ids compare as numbers, 1, 2, 10, unlike the path order in the file.
    EXPECT_EQ(levels, (std::vector<std::string>{"Level_01", "Level_2", "Level_10"}));
    EXPECT_TRUE(ResourceEx::LoadAll("Game/Roads/Segments/Theme_1", false).size() == 1);  // "End" has no id
}

TEST_F(CatalogueGeneratorTest, ListedFoldersRejectMissingAndRepeatedIds) {
    struct Case {
        std::vector<const char*> files;
        std::string named;  // the file the message must name
    };
    // In every row the second file is the one at fault: no number at all, 07 and 7 both read as id
    // 7, one name with two extensions sharing id 1, and a Theme_2 file that is matched by the
    // wildcard but is not the permitted End.
    const Case cases[] = {
        {{"Game/Levels/Level_01.json", "Game/Levels/Level.json"}, "Game/Levels/Level.json"},
        {{"Game/Levels/Level_07.json", "Game/Levels/Level_7.json"}, "Game/Levels/Level_7.json"},
        {{"Game/Levels/Level_1.json", "Game/Levels/Level_1.png"}, "Game/Levels/Level_1.png"},
        {{"Game/Roads/Segments/Theme_2/A_1.json", "Game/Roads/Segments/Theme_2/Start.json"},
         "Game/Roads/Segments/Theme_2/Start.json"},
    };
    for (const Case& c : cases) {
        // Files left from the previous row would fail the run for the wrong reason. Touch creates
        // the folders again.
        std::filesystem::remove_all(assets);
        for (const char* f : c.files)
            Touch(f);
        Result r = Generate();
        EXPECT_EQ(r.status, 1) << c.named;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
    }
    // Folders the game does not list may hold anything.
    std::filesystem::remove_all(assets);
    Touch("Prefabs/PickUps/Heal.json");
    Touch("Other/Thing_1.json");
    // Thing_1 and Thing_01 share id 1, which would be rejected in a strict folder.
    Touch("Other/Thing_01.json");
    EXPECT_EQ(Generate().status, 0);
}

TEST_F(CatalogueGeneratorTest, AllFilesCatalogueListsFilesWithoutIds) {
    Touch("Prefabs/PickUps/Heal.json");
    Touch("Game/Levels/Level_1.json");
    Result r = Generate("--all", "Tavrik.ResourceFiles");
    ASSERT_EQ(r.status, 0) << r.output;
    engine::Json j = Output();
    EXPECT_EQ(j["justFilesWithId"], false);
    // The size is asserted first because the checks below index the second record.
    ASSERT_EQ(j["files"].size(), 2u);
    EXPECT_EQ(j["files"][1]["path"], "Prefabs/PickUps/Heal");
    EXPECT_TRUE(j["files"][1]["ids"].empty());
}

}  // namespace
}  // namespace Tavrik
