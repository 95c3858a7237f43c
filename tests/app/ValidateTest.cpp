// `pel --validate` on the shipped assets and on copies of them with one planted fault each.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramRun.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

using peltest::Program;
// The tests read from this folder and never write to it; faults go into a copy under the test's
// own directory.
fs::path ShippedAssets() { return fs::path(PEL_SOURCE_DIR) / "assets"; }

using ProgramRun = peltest::Outcome;

// `pel --validate --assets DIR`: the problem lines and the summary are on stdout.
ProgramRun Validate(const fs::path& assets) {
    return peltest::Shell(Program().string() + " --validate --assets " + assets.string(), "/dev/null");
}

// Sorts the program's output by its prefix: lines that start with "pel: " are its own messages,
// such as the summary, and the rest count as problems. Passing 0 to rfind makes it match at the
// start of the line only, so a problem line may hold "pel: " further in. An empty line would count
// as a problem too.
std::vector<std::string> ProblemLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("pel: ", 0) != 0) lines.push_back(line);
    return lines;
}

// Text that does not parse makes parse throw, which fails the test. The ordered type keeps members
// in file order, so a file written back by WriteJson changes in its layout and the planted member
// only.
ordered_json ReadJson(const fs::path& f) {
    std::ifstream in(f);
    return ordered_json::parse(in);
}
// Opening the stream empties an existing file or creates a new one, so the text given here becomes
// the whole content.
void WriteText(const fs::path& f, const std::string& text) { std::ofstream(f) << text; }
void WriteJson(const fs::path& f, const ordered_json& j) { WriteText(f, j.dump(1)); }

// The first object in a template tree (depth first) whose components include `type`.
ordered_json* FindWithComponent(ordered_json& object, const std::string& type, std::string& path) {
    // An object's own components are looked at before its children, so a parent wins over a match
    // further down. The pointer returned points into the caller's document and holds only while
    // that tree is not rebuilt.
    if (object.contains("components"))
        for (auto& c : object["components"])
            if (c.value("component", "") == type) return &object;
    if (object.contains("children"))
        for (size_t i = 0; i < object["children"].size(); ++i) {
            // Each branch is tried on its own copy of the path, and the caller's path changes only
            // on a find, so failed branches leave no trace in it. Starting from "template", a
            // match in the first child of the third child gives
            // "template.children[2].children[0]".
            std::string sub = path + ".children[" + std::to_string(i) + "]";
            if (auto* found = FindWithComponent(object["children"][i], type, sub)) {
                path = sub;
                return found;
            }
        }
    return nullptr;
}

using ValidateTest = peltest::ProgramTest;

// Exit code 0, no problem lines and the summary have to agree. The number of templates is left
// open, but the level count is fixed at 12, so adding or removing a shipped level means changing
// this test.
TEST_F(ValidateTest, ShippedAssetsAreCleanAndTheSummaryCountsThem) {
    ProgramRun r = Validate(ShippedAssets());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(ProblemLines(r.out).empty()) << r.out;
    EXPECT_NE(r.out.find("pel: assets valid: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" templates, 12 levels"), std::string::npos) << r.out;
}

// One row of the fault table. The line expected from the program is "file: member: message", where
// the message contains `says`.
struct Fault {
    const char* what;
    const char* file;  // the file the fault is planted in (and the line names)
    // Gets the path inside the copied assets. For the catalogue faults that file does not exist
    // yet, and planting the fault creates it.
    std::function<void(const fs::path& file)> plant;
    std::string member;  // what the line names after the file
    const char* says;    // part of what it says is wrong
};

TEST_F(ValidateTest, EachPlantedFaultGivesOneLineNamingItsFileAndMember) {
    const char* level = "Game/Levels/Level_03.json";
    const char* segment = "Game/Roads/Segments/Theme_1/Segment_02.json";
    // The first pick-up spot of the segment, where the fault below goes.
    const std::string spawner = "Pel.PickUpSpawner";
    // Has to live as long as spotObject, which points into it.
    ordered_json shippedSegment = ReadJson(ShippedAssets() / segment);
    std::string spotPath = "template";
    ordered_json* spotObject = FindWithComponent(shippedSegment["template"], spawner, spotPath);
    ASSERT_TRUE(spotObject) << "the segment has a pick-up spot";
    // Turns the object found into an index for the expected path. The loop needs no bound, because
    // FindWithComponent returned this object for having such a component.
    size_t spot = 0;
    while ((*spotObject)["components"][spot]["component"] != spawner)
        ++spot;

    // Wraps a change to the parsed JSON as a function that reads the file, changes it and writes
    // it back. `change` is captured by copy because the argument is a temporary that is gone once
    // edit returns.
    auto edit = [](const std::function<void(ordered_json&)>& change) {
        return [change](const fs::path& f) {
            ordered_json j = ReadJson(f);
            change(j);
            WriteJson(f, j);
        };
    };
    // Values are chosen to break one rule each. The kill target is derived from the file, so it
    // stays one too high whatever the level holds: 4 bots give a target of 5. 5000000000 is a
    // whole number that JSON holds well, but it lies above the 32-bit maximum of 2147483647.
    const std::vector<Fault> faults = {
        {"text that does not parse", level,
         [](const fs::path& f) { WriteText(f, "{\"asset\": \"Pel.LevelConfig\",}"); }, "(text)",
         "does not parse"},
        {"an unknown asset type", level, edit([](ordered_json& j) { j["asset"] = "Pel.LevelConfg"; }),
         "asset", "unknown asset type \"Pel.LevelConfg\""},
        {"a member of the wrong type", level, edit([](ordered_json& j) { j["killScore"] = "lots"; }),
         "killScore", "a string \"lots\" (expected a number)"},
        {"a misspelt member", level, edit([](ordered_json& j) { j["kilScore"] = 5; }), "kilScore",
         "unknown member"},
        {"a number out of its member's range", level,
         edit([](ordered_json& j) { j["winScore"] = 5000000000LL; }), "winScore",
         "5000000000 is out of range"},
        {"a kill target above the bot count", level,
         edit([](ordered_json& j) { j["killCountToWin"] = j["bots"].size() + 1; }), "killCountToWin",
         "above the bot count"},
        {"a level without segments", level,
         edit([](ordered_json& j) { j["segments"] = ordered_json::array(); }), "segments", "no segments"},
        {"a theme without segments", level, edit([](ordered_json& j) { j["theme"] = 9; }), "theme",
         "holds no road segments"},
        {"a negative segment index", level, edit([](ordered_json& j) { j["segments"][1] = -1; }),
         "segments[1]", "0 or more"},
        {"an unknown component type", segment,
         edit([](ordered_json& j) { j["template"]["components"][2]["component"] = "Rode"; }),
         "template.components[2].component", "unknown component type \"Rode\""},
        {"a reference that does not resolve", "Game/Riders/Rider_02.json",
         edit([](ordered_json& j) { j["template"]["components"][0]["visual"] = "Body/Nowhere"; }),
         "template.components[0](Pel.Player).visual", "no object at path \"Body/Nowhere\""},
        {"a spline with one control point", segment, edit([](ordered_json& j) {
             auto& children = j["template"]["children"];
             // Collects the children that stay: all that are not spline points, and the first
             // point. The list is replaced only after the loop, since the loop is still walking
             // over it.
             ordered_json kept = ordered_json::array();
             bool first = true;
             for (auto& c : children) {
                 const bool point = c["components"][0]["component"] == "Tavrik.Spline.SplinePoint";
                 if (!point || first) kept.push_back(c);
                 if (point) first = false;
             }
             children = kept;
         }),
         "template.components[0](Tavrik.Spline.Spline)", "1 control point (at least 2"},
        {"a pick-up spot of an unknown type", segment, edit([&](ordered_json& j) {
             // Found again in the copy, because spotObject belongs to the shipped document. The
             // search fills in this path, but the expected one comes from spotPath, which is the
             // same as both trees start out equal.
             std::string path = "template";
             (*FindWithComponent(j["template"], spawner, path))["components"][spot]["type"] = 7;
         }),
         spotPath + ".components[" + std::to_string(spot) + "](Pel.PickUpSpawner).type",
         "7 is not a pick-up type"},
        {"a missing sound", "Configs/Factory.json",
         edit([](ordered_json& j) { j["soundEffects"]["win"] = "Sounds/Nope"; }), "soundEffects.win",
         "no sound \"Sounds/Nope\""},
        {"a catalogue file without an id", "Game/Riders/Rider_x.json",
         [](const fs::path& f) { fs::copy_file(f.parent_path() / "Rider_01.json", f); }, "(file name)",
         "no id in the name"},
        {"two catalogue files of one id", "Game/Levels/Level_3.json",
         [](const fs::path& f) { fs::copy_file(f.parent_path() / "Level_03.json", f); }, "(file name)",
         "id 3 is already used by Game/Levels/Level_03.json"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        const fs::path copy = dir_ / "assets";
        // A new copy for each fault, so that one fault's damage does not show up in the next one's
        // output.
        fs::remove_all(copy);
        fs::copy(ShippedAssets(), copy, fs::copy_options::recursive);
        fault.plant(copy / fault.file);
        ProgramRun r = Validate(copy);
        EXPECT_EQ(r.code, 1) << r.out;
        std::vector<std::string> lines = ProblemLines(r.out);
        // The checks below read lines[0], so any other count ends the whole test here and the
        // remaining faults are not tried.
        ASSERT_EQ(lines.size(), 1u) << r.out;
        // For the misspelt member this is "Game/Levels/Level_03.json: kilScore: ", and the line
        // has to begin with it.
        const std::string head = std::string(fault.file) + ": " + fault.member + ": ";
        EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0] << "\nexpected to start with " << head;
        EXPECT_NE(lines[0].find(fault.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find('('), std::string::npos) << "says what was expected: " << lines[0];
    }
}

}  // namespace
