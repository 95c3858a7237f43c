// Input record and replay through the real program: the recorded runs in tests/data replay
// exactly, a file that does not belong to this game is refused, and a run that leaves its
// recording names the frame.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramRun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path DataFolder() { return fs::path(PEL_SOURCE_DIR) / "tests" / "data"; }

// Added to the failures that a wanted change of the game would cause as well, so that the reader
// knows what to do next.
const char* const kRecordAgain =
    "If the game's behaviour or content changed on purpose (tuning, levels, screens), record the replays "
    "again with scripts/record-replays and commit tests/data with the change.";

using ProgramRun = peltest::Outcome;

// With exceptions off, a missing or broken file gives a discarded value instead of a throw.
// is_object() is false for it, so the tests check that before they index the result.
json ReadJson(const fs::path& f) {
    std::ifstream in(f);
    return json::parse(in, nullptr, false);
}

// The "pel: ..." lines of stderr (the game's own log goes there too).
std::string PelLines(const std::string& err) {
    // rfind with position 0 matches only at the start of the line, so a "pel: " in the middle of a
    // log line does not count.
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("pel: ", 0) == 0) out += line + "\n";
    return out;
}

// The line the autoplay agent prints for a level of a report.
std::string LevelLine(const json& l) {
    // The text is compared character by character with the program's stdout, so spacing and the
    // two decimals must stay the same as the agent's. A win of level 1 in 41.5 s with 4 of 4
    // kills, health 80 and score 120 gives "level 1: win in 41.50 s, 4/4 knock-outs, health 80,
    // score 120".
    return fmt::format("level {}: {} in {:.2f} s, {}/{} knock-outs, health {}, score {}",
                       l["level"].get<int>(), l["outcome"].get<std::string>(),
                       l["game_seconds"].get<double>(), l["kills"].get<int>(), l["kill_target"].get<int>(),
                       l["health"].get<int>(), l["score"].get<int>());
}

class ReplayTest : public peltest::ProgramTest {
protected:
    // The string goes through a shell that first changes to the test's folder, so spaces split
    // arguments and the paths given here are absolute.
    ProgramRun Run(const std::string& args) { return Pel(args); }
};

TEST_F(ReplayTest, EveryRecordedRunReplaysWithTheSameLevelLines) {
    bool win = false, loss = false, pause = false;
    int files = 0;
    // The folder is listed rather than named file by file, so a new recording is tested as soon as
    // it is added.
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        if (entry.path().extension() != ".replay") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const json recording = ReadJson(entry.path());
        ASSERT_TRUE(recording.is_object());
        ProgramRun r = Run("--replay " + entry.path().string());
        // A change of content or version gets its own explanation in place of the exit code check,
        // which would only say that the run failed.
        if (r.err.find("recorded on other content") != std::string::npos ||
            r.err.find("recorded by pel") != std::string::npos)
            ADD_FAILURE() << PelLines(r.err)
                          << "The game's content or version changed since this was recorded. "
                          << kRecordAgain;
        else EXPECT_EQ(r.code, 0) << PelLines(r.err) << r.out << kRecordAgain;
        std::string expected;
        for (const json& l : recording["report"]) {
            // The conditional picks which flag is set; an outcome other than "win" counts as a
            // loss.
            expected += LevelLine(l) + "\n";
            (l["outcome"] == "win" ? win : loss) = true;
        }
        // The level lines must open the output, in the order of the report. If the output is
        // shorter, substr returns what there is and the comparison fails.
        EXPECT_EQ(r.out.substr(0, expected.size()), expected) << kRecordAgain;
        EXPECT_NE(r.out.find("pel: replay matches"), std::string::npos) << r.out;
        // An event is an array that starts with its frame and its kind; for "kd" the next entry is
        // compared as the key.
        for (const json& e : recording["events"])
            if (e[1] == "kd" && e[2] == 27) pause = true;  // the back key pauses a level
    }
    // Without these checks an empty folder would pass, since the loop would have nothing to
    // compare.
    EXPECT_GE(files, 3);
    EXPECT_TRUE(win && loss && pause) << "tests/data keeps a win, a loss and a pause and resume";
}

TEST_F(ReplayTest, AFileOfAnotherVersionOrContentOrNoReplayAtAllIsRefused) {
    // Each case starts from a recording that is good and spoils one thing, so the refusal can be
    // put down to that change.
    const json good = ReadJson(DataFolder() / "win.replay");
    ASSERT_TRUE(good.is_object());
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"another version", [](json& j) { j["version"] = "0.0.1"; }, "was recorded by pel 0.0.1"},
        {"other content", [](json& j) { j["content"] = "00000000000000000000000000000000"; },
         "was recorded on other content"},
        {"another format", [](json& j) { j["pel_replay"] = 99; }, "is a replay of format 99"},
        {"not a replay",
         [](json& j) {
             // The result is still a valid JSON object, so the refusal cannot come from a parse
             // error.
             j = json{{"levels", 1}};
         },
         "is not a replay file"},
        {"a broken event",
         [](json& j) {
             j["events"][0] = json::array({1, "zz"});
         },
         "events[0]: not an input event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy, so that the changes do not pile up from case to case.
        json j = good;
        c.change(j);
        const fs::path file = dir_ / "changed.replay";
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the program opens it.
        std::ofstream(file) << j.dump();
        ProgramRun r = Run("--replay " + file.string());
        // The command line itself is good and the file is not, hence 1 and not the 2 of a bad
        // argument.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << PelLines(r.err);
        EXPECT_EQ(r.out.find("level 1:"), std::string::npos) << "refused before playing: " << r.out;
    }
}

TEST_F(ReplayTest, ARunThatLeavesTheRecordingNamesTheFrameWhereItDid) {
    json j = ReadJson(DataFolder() / "win.replay");
    ASSERT_TRUE(j.is_object());
    // Move the steering drag far to the side for a quarter of a second, a third into the level
    // (one frame alone may fall between two physics steps and change nothing).
    json& events = j["events"];
    // From a third of the way through the events, go on to the next "pm", the only kind that is
    // altered below.
    size_t at = events.size() / 3;
    while (at < events.size() && events[at][1] != "pm")
        ++at;
    ASSERT_LT(at, events.size());
    const int64_t frame = events[at][0].get<int64_t>();
    // The loop stops at the first event past the window, so it relies on events sorted by frame.
    // At 60 frames a second, 15 frames are a quarter of a second: from frame 100 on, the "pm"
    // events of frames 100 to 114 are moved by 300.
    for (size_t i = at; i < events.size() && events[i][0].get<int64_t>() < frame + 15; ++i)
        if (events[i][1] == "pm") events[i][3] = events[i][3].get<double>() - 300;
    std::ofstream(dir_ / "changed.replay") << j.dump();

    ProgramRun r = Run("--replay " + (dir_ / "changed.replay").string());
    EXPECT_EQ(r.code, 1);
    std::smatch m;
    const std::string err = PelLines(r.err);
    ASSERT_TRUE(std::regex_search(err, m, std::regex("left the recording at frame (\\d+)"))) << err;
    const int64_t named = std::stoll(m[1]);
    EXPECT_GE(named, frame) << "not before the changed input";
    // The changed input shows only once it alters the game's state, so the named frame may come
    // later: for a change at frame 100, frames 100 to 160 pass.
    EXPECT_LE(named, frame + 60) << "within a second of it";
}

TEST_F(ReplayTest, AnAutoplayRecordingReplaysAndARecordingStartsFromANewProfile) {
    const fs::path file = dir_ / "run.replay";
    ProgramRun rec = Run("--headless --autoplay --levels 1 --seed 11 --record-input " + file.string());
    ASSERT_EQ(rec.code, 0) << PelLines(rec.err);
    const json recording = ReadJson(file);
    ASSERT_TRUE(recording.is_object());
    EXPECT_EQ(recording["seed"], 11);
    // The digests are one string with 8 characters for each frame, so 600 frames need exactly
    // 4800.
    EXPECT_EQ(recording["digests"].get<std::string>().size(), 8 * recording["frames"].get<size_t>());
    ASSERT_EQ(recording["report"].size(), 1u);
    EXPECT_EQ(recording["report"][0]["level"], 1) << "started from a new profile";

    // Seed and level count are not passed again; the replay has only the file to go by.
    ProgramRun play = Run("--replay " + file.string());
    EXPECT_EQ(play.code, 0) << PelLines(play.err);
    // The line end belongs to the search: without it, a score of 12 would also match a printed
    // 120.
    EXPECT_EQ(play.out.rfind(LevelLine(recording["report"][0]) + "\n", 0), 0u) << play.out;

    // Saved data of an earlier run would make the recording unrepeatable.
    fs::create_directories(dir_ / "used");
    // The name means nothing to the game; a file of any kind makes the folder a used one.
    std::ofstream(dir_ / "used" / "something") << "x";
    ProgramRun refused =
        Run("--headless --autoplay --levels 1 --seed 11 --data-dir " + (dir_ / "used").string() +
            " --record-input " + (dir_ / "other.replay").string());
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("needs a new profile"), std::string::npos) << PelLines(refused.err);
    // The refusal comes before the recording is created, so no half-made file is left.
    EXPECT_FALSE(fs::exists(dir_ / "other.replay"));
}

}  // namespace
