// The `pel` program playing by itself, through its screens and its real input path.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/app/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

using peltest::Program;
using ProgramRun = peltest::Outcome;

// `pel --headless --autoplay ARGS`; its stderr is not kept.
ProgramRun Play(const std::string& args) {
    return peltest::Shell(Program().string() + " --headless --autoplay " + args, "/dev/null");
}

// Parsing runs with exceptions off, so a missing or malformed report comes back as a discarded
// value. The callers' checks then fail with a normal test message and no exception leaves the
// test.
nlohmann::json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

using AutoplayTest = peltest::ProgramTest;

TEST_F(AutoplayTest, ThreeLevelsThroughTheScreensSameSeedSameReportAndTheProfileKeepsThem) {
    const std::string common = "--levels 3 --seed 42 --report ";
    ProgramRun a = Play(common + (dir_ / "a.json").string() + " --data-dir " + (dir_ / "da").string());
    ProgramRun b = Play(common + (dir_ / "b.json").string() + " --data-dir " + (dir_ / "db").string());
    ASSERT_EQ(a.code, 0) << a.out;
    ASSERT_EQ(b.code, 0) << b.out;

    nlohmann::json ra = ReadJson(dir_ / "a.json"), rb = ReadJson(dir_ / "b.json");
    ASSERT_TRUE(ra.is_object());
    ASSERT_TRUE(rb.is_object());
    EXPECT_EQ(ra["seed"], 42);
    EXPECT_TRUE(ra["wall_seconds"].is_number());
    ra.erase("wall_seconds");
    rb.erase("wall_seconds");
    EXPECT_EQ(ra, rb) << "same seed, same game";

    const auto& levels = ra["levels"];
    ASSERT_EQ(levels.size(), 3u);
    int wins = 0, expectedLevel = 1, expectedScore = 0;
    for (const auto& l : levels) {
        SCOPED_TRACE(l.dump());
        // Each level was played from the main screen into a result screen and back.
        EXPECT_EQ(l["level"], expectedLevel);
        const bool won = l["outcome"] == "win";
        EXPECT_TRUE(won || l["outcome"] == "lose");
        EXPECT_GT(l["game_seconds"].get<double>(), 1.0);
        if (won) {
            ++wins;
            EXPECT_GE(l["kills"].get<int>(), l["kill_target"].get<int>());
            EXPECT_GT(l["health"].get<int>(), 0);
            EXPECT_GT(l["score"].get<int>(), expectedScore) << "a win pays";
        } else {
            EXPECT_EQ(l["health"], 0);
            EXPECT_EQ(l["score"], expectedScore) << "a loss pays nothing";
        }
        expectedLevel += won ? 1 : 0;
        expectedScore = l["score"].get<int>();
    }
    EXPECT_GE(wins, 1);
    // One line per level on stdout.
    EXPECT_NE(a.out.find("level 1: "), std::string::npos) << a.out;

    // The profile on disk carries on: the next run starts at the level and score reached.
    ProgramRun c = Play("--levels 1 --seed 42 --report " + (dir_ / "c.json").string() + " --data-dir " +
                        (dir_ / "da").string());
    ASSERT_EQ(c.code, 0) << c.out;
    nlohmann::json rc = ReadJson(dir_ / "c.json");
    ASSERT_EQ(rc["levels"].size(), 1u);
    EXPECT_EQ(rc["levels"][0]["level"], expectedLevel);
    EXPECT_GE(rc["levels"][0]["score"].get<int>(), expectedScore);
}

// The full-screen debug console would take the agent's presses: the agent closes it and plays.
TEST_F(AutoplayTest, TheAgentClosesTheDebugConsoleAndPlays) {
    ProgramRun r = Play("--console --levels 1 --seed 7 --data-dir " + (dir_ / "dc").string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("level 1: "), std::string::npos) << r.out;
}

// The per-level lines of a run's output, in order.
std::string LevelLines(const std::string& out) {
    std::istringstream in(out);
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("level ", 0) == 0) lines += line + "\n";
    return lines;
}

TEST_F(AutoplayTest, TheSeedAloneDecidesTheGame) {
    // Data folders of different names and lengths, with and without a report: the same levels.
    const std::string common = "--levels 2 --seed 7 --data-dir ";
    ProgramRun a = Play(common + (dir_ / "d").string());
    ProgramRun b = Play(common + (dir_ / "a_much_longer_data_folder_name").string() + " --report " +
                        (dir_ / "b.json").string());
    ProgramRun c = Play(common + "'" + (dir_ / "third folder" / "x").string() + "'");
    ASSERT_EQ(a.code, 0) << a.out;
    ASSERT_EQ(b.code, 0) << b.out;
    ASSERT_EQ(c.code, 0) << c.out;
    const std::string lines = LevelLines(a.out);
    ASSERT_NE(lines.find("level 1: "), std::string::npos) << a.out;
    EXPECT_EQ(LevelLines(b.out), lines);
    EXPECT_EQ(LevelLines(c.out), lines);
    // Another seed plays another game.
    ProgramRun d = Play("--levels 2 --seed 8 --data-dir " + (dir_ / "e").string());
    ASSERT_EQ(d.code, 0) << d.out;
    EXPECT_NE(LevelLines(d.out), lines);
}

// A pause changes nothing of the game: the same seed with and without a pause (the back key,
// then the back key again 2 s later) plays the same level. The pauses land where a slow motion
// ends, in a boost, in the middle of a slow motion and at the start of the ride.
TEST_F(AutoplayTest, APauseLeavesTheRestOfTheLevelAsItWas) {
    const struct {
        const char* run;
        const char* pauseAt;
    } cases[] = {{"--seed 10", "10"},
                 {"--seed 3 --start-level 1", "3"},
                 {"--seed 2 --start-level 1", "10"},
                 {"--seed 7 --start-level 5", "0.5"}};
    for (const auto& c : cases) {
        const std::string run = std::string("--levels 1 ") + c.run;
        SCOPED_TRACE(run + " --pause-at " + c.pauseAt);
        const fs::path paused = dir_ / "paused.replay";
        ProgramRun plain = Play(run + " --record-input " + (dir_ / "plain.replay").string());
        ProgramRun pausing = Play(run + " --record-input " + paused.string() + " --pause-at " + c.pauseAt);
        ASSERT_EQ(plain.code, 0) << plain.out;
        ASSERT_EQ(pausing.code, 0) << pausing.out;
        ASSERT_NE(LevelLines(plain.out), "") << plain.out;
        EXPECT_EQ(LevelLines(pausing.out), LevelLines(plain.out));
        // The run did pause and resume: two presses of the back key.
        const nlohmann::json recorded = ReadJson(paused);
        ASSERT_TRUE(recorded.is_object());
        int backKeys = 0;
        for (const auto& e : recorded["events"])
            backKeys += e[1] == "kd" && e[2] == 27;
        EXPECT_EQ(backKeys, 2);
    }
}

}  // namespace
