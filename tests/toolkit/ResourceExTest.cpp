/*
 * Tests two JSON catalogues of resource records: listing a folder in id order, loading typed
 * assets through the records, and handling records without ids. The fixture writes small
 * catalogues and assets into a temporary folder, points the engine's assets folder at it and
 * unloads both catalogues, so that the next query reads the new files. The assets folder and the
 * catalogues are shared by the whole process, so a test must write its files before its first
 * query, and teardown puts the folder back.
 */
#include "toolkit/ResourceEx.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace Tavrik {

// Two resource kinds for typed loading.
struct CatalogueLevel : engine::Asset {
    // Each kind has a field of its own, so a test can tell that the right file was read and not
    // just that some object came back.
    int32_t number = 0;
    PEL_FIELDS(number)
};
struct CatalogueOther : engine::Asset {
    int32_t other = 0;
    PEL_FIELDS(other)
};
// These names must match the "asset" value in the JSON the tests write, since that value tells
// which kind a file holds.
PEL_REGISTER_TYPE(CatalogueLevel, "Test.CatalogueLevel");
PEL_REGISTER_TYPE(CatalogueOther, "Test.CatalogueOther");

namespace {

class ResourceExTest : public ::testing::Test {
protected:
    // Runs before each test. The unloads come after the folder change, so nothing kept from an
    // earlier folder can answer the test's queries.
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/pel_catalogue_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        engine::Resources::SetAssetsFolder(dir);
        ResourceEx::Unload();
        ResourceFiles::Unload();
    }
    void TearDown() override {
        ResourceEx::Unload();
        ResourceFiles::Unload();
        // Restored before the temporary folder is deleted, so the engine is not left pointing at a
        // folder that no longer exists.
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        std::filesystem::remove_all(dir);
    }
    // The path is relative to the temporary folder, and missing parent folders are created. The
    // stream is a temporary that closes at the end of its statement, so the text is on disk before
    // a query follows.
    void Write(const std::string& path, const std::string& text) {
        std::filesystem::path file = dir + "/" + path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // A catalogue of records (path, dire, ids) in this order.
    void WriteCatalogue(
        const char* type,
        std::initializer_list<std::tuple<const char*, const char*, std::vector<int>>> records) {
        // "files" starts as an explicit array, so a catalogue without records still holds an empty
        // list and not null.
        engine::Json j = {{"asset", type}, {"files", engine::Json::array()}};
        for (auto& [path, dire, ids] : records)
            j["files"].push_back({{"path", path}, {"dire", dire}, {"ids", ids}});
        // The type also picks the file name: "Tavrik.ResourceEx" goes to ResourceEx.json, and any
        // other type to ResourceFiles.json.
        Write(std::string("Configs/") +
                  (std::string(type) == "Tavrik.ResourceEx" ? "ResourceEx" : "ResourceFiles") + ".json",
              j.dump());
    }
    // Works for the records of both catalogues, as it reads only their path.
    template <class F>
    static std::vector<std::string> PathsOf(const std::vector<const F*>& files) {
        std::vector<std::string> out;
        out.reserve(files.size());
        for (auto* f : files)
            out.push_back(f->path);
        return out;
    }
    std::string dir;
};

using Paths = std::vector<std::string>;

TEST_F(ResourceExTest, FolderRulesAndIdOrder) {
    // The records are out of id order on purpose. Level_02 has the ids 2 and 9 and must still land
    // between 1 and 3, so sorting goes by its first id.
    WriteCatalogue("Tavrik.ResourceEx", {{"Game/Levels/Level_03", "Game/Levels/", {3}},
                                         {"Game/Levels/Level_01", "Game/Levels/", {1}},
                                         {"Game/Levels/Level_02", "Game/Levels/", {2, 9}},
                                         {"Game/Levels/Extra/Bonus_00", "Game/Levels/Extra/", {0}},
                                         {"Musics/Track_2", "Musics/", {2}},
                                         {"Musics/Track_1", "Musics/", {1}}});
    struct Case {
        const char* dire;
        bool subfolders;
        Paths expected;
    };
    // The trailing slash is optional. Letter case is ignored only when subfolders are included:
    // "GAME/LEVELS" matches there, while "game/levels/" without them finds nothing. "Game/Level"
    // is just the start of a folder's name and must not match, nor may a leading slash.
    const Case cases[] = {
        {"Game/Levels/", false, {"Game/Levels/Level_01", "Game/Levels/Level_02", "Game/Levels/Level_03"}},
        {"Game/Levels", false, {"Game/Levels/Level_01", "Game/Levels/Level_02", "Game/Levels/Level_03"}},
        {"Game/Levels/",
         true,
         {"Game/Levels/Extra/Bonus_00", "Game/Levels/Level_01", "Game/Levels/Level_02",
          "Game/Levels/Level_03"}},
        {"GAME/LEVELS",
         true,
         {"Game/Levels/Extra/Bonus_00", "Game/Levels/Level_01", "Game/Levels/Level_02",
          "Game/Levels/Level_03"}},
        {"game/levels/", false, {}},
        {"Game/Level", true, {}},
        {"/Game/Levels", true, {}},
        {"Musics", false, {"Musics/Track_1", "Musics/Track_2"}},
        {"Musics/", false, {"Musics/Track_1", "Musics/Track_2"}},
        {"Nothing/", true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathsOf(ResourceEx::LoadAll(c.dire, c.subfolders)), c.expected)
            << c.dire << " " << c.subfolders;

    // The predicate sees only the folder's records and filters them.
    std::vector<std::string> asked;
    auto odd = ResourceEx::LoadAll("Game/Levels", false, [&](const ResourceEx::File& f) {
        asked.push_back(f.path);
        return f.Id() % 2 == 1;
    });
    EXPECT_EQ(PathsOf(odd), (Paths{"Game/Levels/Level_01", "Game/Levels/Level_03"}));
    // Three calls, one for each record directly in the folder: neither Bonus_00 below it nor the
    // Musics records reach the predicate.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_THROW(ResourceEx::LoadAll("Game/Levels", false, nullptr), std::invalid_argument);
    // The results are the catalogue's own records, which stay in catalogue order.
    EXPECT_EQ(ResourceEx::LoadAll("Musics", false)[0], &ResourceEx::Instance().files[5]);
    // Sorting must work on the returned list alone. The catalogue still begins with Level_03, as
    // it was written.
    EXPECT_EQ(ResourceEx::Instance().files[0].path, "Game/Levels/Level_03");
}

TEST_F(ResourceExTest, TypedLoadingSkipsResourcesOfAnotherKind) {
    Write("Game/Levels/Level_1.json", R"({"asset": "Test.CatalogueLevel", "number": 1})");
    Write("Game/Levels/Level_2.json", R"({"asset": "Test.CatalogueOther", "other": 2})");
    Write("Game/Levels/Level_3.json", R"({"asset": "Test.CatalogueLevel", "number": 3})");
    // Of these four records, Level_2 is of another kind and Level_9 has no file, so a typed load
    // returns two objects, ordered by id and not by record.
    WriteCatalogue("Tavrik.ResourceEx", {{"Game/Levels/Level_3", "Game/Levels/", {3}},
                                         {"Game/Levels/Level_2", "Game/Levels/", {2}},
                                         {"Game/Levels/Level_1", "Game/Levels/", {1}},
                                         {"Game/Levels/Level_9", "Game/Levels/", {3}}});
    auto all = [](const ResourceEx::File&) { return true; };
    auto levels = ResourceEx::LoadAll<CatalogueLevel>("Game/Levels", false, all);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0]->number, 1);
    EXPECT_EQ(levels[1]->number, 3);
    EXPECT_TRUE(ResourceEx::LoadAll<CatalogueLevel>("Empty", false, all).empty());

    // By id: the first record in catalogue order (Level_3 before Level_9, which does not exist).
    ASSERT_NE(ResourceEx::Load<CatalogueLevel>("Game/Levels", 3), nullptr);
    EXPECT_EQ(ResourceEx::Load<CatalogueLevel>("Game/Levels/", 3)->number, 3);
    EXPECT_EQ(ResourceEx::Load<CatalogueLevel>("Game/Levels", 2), nullptr);  // another kind
    EXPECT_EQ(ResourceEx::Load<CatalogueLevel>("Game/Levels", 4), nullptr);
    // Without an id, the argument is the full path of one resource and not a folder.
    EXPECT_EQ(ResourceEx::Load<CatalogueOther>("Game/Levels/Level_2")->other, 2);
}

TEST_F(ResourceExTest, RecordsWithoutIds) {
    ResourceEx::File bare;
    EXPECT_THROW(bare.Id(), std::out_of_range);
    // The two record types differ here: a ResourceFiles record without ids reports -1, where a
    // ResourceEx record throws.
    ResourceFiles::File loose;
    EXPECT_EQ(loose.Id(), -1);

    WriteCatalogue("Tavrik.ResourceFiles", {{"Misc/b", "Misc/", {0}},
                                            {"Misc/readme", "Misc/", {}},
                                            {"Misc/a", "Misc/", {5}},
                                            {"Misc/Sub/c", "Misc/Sub/", {}}});
    // The missing id counts as -1, so readme comes before b with 0 and a with 5.
    EXPECT_EQ(PathsOf(ResourceFiles::FindAll("Misc", false)), (Paths{"Misc/readme", "Misc/b", "Misc/a"}));
    auto noIds = PathsOf(ResourceFiles::FindAll("misc", true, [](auto& f) { return f.Id() < 0; }));
    std::sort(noIds.begin(), noIds.end());  // equal ids: any order
    EXPECT_EQ(noIds, (Paths{"Misc/Sub/c", "Misc/readme"}));
    // Find keeps catalogue order, whatever the ids.
    const auto* first = ResourceFiles::Find("Misc", true, [](auto& f) { return f.Id() != 0; });
    ASSERT_NE(first, nullptr);
    // Misc/b comes first in the catalogue but has id 0, so the predicate turns it down and readme
    // is the next record.
    EXPECT_EQ(first->path, "Misc/readme");
    EXPECT_EQ(ResourceFiles::Find("Misc", true, [](auto&) { return false; }), nullptr);
    EXPECT_THROW(ResourceFiles::Find("Misc", true, nullptr), std::invalid_argument);
}

// A ResourceEx record without ids cannot be sorted or loaded by id: it is skipped at load, with a
// message naming the catalogue file and the record, and the rest of its folder still lists.
TEST_F(ResourceExTest, ResourceExRecordsWithoutIdsAreSkippedWithAMessage) {
    // Stray is the second record, which is why the message below speaks of files[1].
    WriteCatalogue("Tavrik.ResourceEx", {{"Game/Levels/Level_2", "Game/Levels/", {2}},
                                         {"Game/Levels/Stray", "Game/Levels/", {}},
                                         {"Game/Levels/Level_1", "Game/Levels/", {1}}});
    // The capture must exist before the first query, because that query loads the catalogue and
    // logs the message.
    engine::Log::Capture cap;
    std::vector<const ResourceEx::File*> levels;
    ASSERT_NO_THROW(levels = ResourceEx::LoadAll("Game/Levels", false));
    EXPECT_EQ(PathsOf(levels), (Paths{"Game/Levels/Level_1", "Game/Levels/Level_2"}));
    // No record has id 7, so the search passes the whole folder, where a kept record without ids
    // would have thrown.
    EXPECT_NO_THROW(EXPECT_EQ(ResourceEx::Load<CatalogueLevel>("Game/Levels", 7), nullptr));
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1);
    EXPECT_TRUE(cap.Contains("Configs/ResourceEx.json: files[1] (path \"Game/Levels/Stray\") has no ids"));
    // A second query uses the catalogue already loaded, so the error count stays at 1.
    ResourceEx::LoadAll("Game/Levels", true);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 1) << "said once";
}

TEST_F(ResourceExTest, TheBuildsOwnCatalogueIsFoundWithoutOneInTheAssetsFolder) {
    engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
    ResourceFiles::Unload();
    engine::Log::Capture cap;
    auto configs = PathsOf(ResourceFiles::FindAll("Configs", false));
    EXPECT_NE(std::find(configs.begin(), configs.end(), "Configs/Core"), configs.end());
    // The flag tells the catalogues apart: ResourceEx accepts only records with ids, ResourceFiles
    // takes both sorts.
    EXPECT_TRUE(ResourceEx::Instance().justFilesWithId);
    EXPECT_FALSE(ResourceFiles::Instance().justFilesWithId);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
    // Every record the game's catalogue lists carries an id.
    for (const auto& f : ResourceEx::Instance().files)
        EXPECT_FALSE(f.ids.empty()) << f.path;
}

}  // namespace
}  // namespace Tavrik
