// The balance run of the real program: reports that do not depend on how the runs were spread,
// shards that merge into the single run's report, the chart, and the refusals.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/platform/Files.h"
#include "engine/render/Material.h"
#include "tests/app/ProgramRun.h"

namespace {

using namespace peltest;
using Json = nlohmann::ordered_json;

// Runs the built program as a child process and judges it by its exit code, its output and the
// files it leaves. One fixture plays a small balance on one worker before its first test and keeps
// the outcome, the report and the chart's bytes in static members. Its tests reach the same runs
// by other routes, such as more workers, shards, autoplay or the cluster script, and compare the
// results with that baseline. The remaining tests need no baseline: they feed the merge
// hand-written parts or give the program arguments, assets or hosts it has to refuse.
constexpr int kLevels = 2;
constexpr int kSeeds = 3;
// Must say the same as kLevels and kSeeds: the program gets this text while the checks calculate
// with the constants. Some literals below rest on the 2 × 3 = 6 runs too, such as "6/6 runs" and
// the 2 runs in each of 3 shards.
const std::string kRuns = "--levels 2 --seeds 3";

// The report without what depends on the machine and the workers.
Json Portable(Json report) {
    // The report is taken by value, so erasing here leaves the shared baseline whole for the tests
    // that follow.
    report.erase("jobs");
    report.erase("wall_seconds");
    return report;
}

using BalanceTest = ProgramTest;

// The tests that compare with one balance run of 2 levels × 3 seeds on one worker.
class BalanceRunTest : public ProgramTest {
protected:
    // GoogleTest calls this once before the suite's first test, so the slow baseline is played
    // once and not for each test.
    static void SetUpTestSuite() {
        // Without the program the three pointers stay null; SetUp has to stop before it reads
        // through them.
        if (!fs::exists(Program())) return;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        const fs::path dir = fs::temp_directory_path() / ("pel_balance_single_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        single_ =
            new Outcome(Shell(Program().string() + " --headless --balance " + kRuns + " --jobs 1 --report " +
                                  (dir / "single.json").string() + " --plot " + (dir / "single.png").string(),
                              dir / "stderr.txt"));
        // The files are read into memory before the folder is removed below; the tests compare
        // with these copies.
        singleReport_ = new Json(ReadJson(dir / "single.json"));
        singlePlot_ = new std::string(ReadText(dir / "single.png"));
        fs::remove_all(dir);
    }
    // Deleting null is harmless, so this also suits a suite that played nothing. Going back to
    // null keeps a repeated suite in the same process from meeting dangling pointers.
    static void TearDownTestSuite() {
        delete single_;
        delete singleReport_;
        delete singlePlot_;
        single_ = nullptr;
        singleReport_ = nullptr;
        singlePlot_ = nullptr;
    }
    void SetUp() override {
        ProgramTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it is asked for here;
        // otherwise the asserts below would turn a skipped test into a failed one.
        if (IsSkipped()) return;
        // The order matters: the pointer is checked before it is followed, and the exit code
        // before the report, so that a failed baseline shows its stderr first.
        ASSERT_TRUE(single_);
        ASSERT_EQ(single_->code, 0) << single_->err;
        ASSERT_TRUE(singleReport_->is_object());
    }
    // Static because GoogleTest builds a new fixture object for each test, while the baseline has
    // to outlive them all.
    static Outcome* single_;
    static Json* singleReport_;
    static std::string* singlePlot_;
};
Outcome* BalanceRunTest::single_ = nullptr;
Json* BalanceRunTest::singleReport_ = nullptr;
std::string* BalanceRunTest::singlePlot_ = nullptr;

// No values give no mean instead of a division by zero; ExpectNear then asks for null in the
// report. For example, {3, 0} gives 1.5 and {} gives nullopt.
std::optional<double> Mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / values.size();
}

// Compares one reported figure with the recalculated one. An absent expectation demands JSON null,
// so a 0 written for "no wins" fails.
void ExpectNear(const Json& value, std::optional<double> expected, const char* what) {
    SCOPED_TRACE(what);
    if (!expected) {
        EXPECT_TRUE(value.is_null()) << value;
        return;
    }
    // A failed assert leaves this helper, not the calling test, which goes on to its next figure.
    ASSERT_TRUE(value.is_number()) << value;
    // The slack lets a figure rounded to three decimals pass: 0.667 for 2/3 is off by about
    // 0.0003.
    EXPECT_NEAR(value.get<double>(), *expected, 0.0011);
}

// Checks the list of runs first, then recalculates each level's line from that list, so the sums
// are tested against the report's own runs.
TEST_F(BalanceRunTest, EveryLevelOfEverySeedIsPlayedAndSummedUpPerLevel) {
    const Json& r = *singleReport_;
    EXPECT_EQ(r["seeds"], kSeeds);
    EXPECT_EQ(r["jobs"], 1);
    EXPECT_TRUE(r["wall_seconds"].is_number());
    EXPECT_NE(single_->err.find("balance: 6/6 runs"), std::string::npos) << single_->err;

    // The runs in order, level by level and seed by seed, each played at first try.
    const Json& runs = r["runs"];
    // An assert, because the loop below indexes this many entries.
    ASSERT_EQ(runs.size(), size_t(kLevels * kSeeds));
    for (int i = 0; i < kLevels * kSeeds; ++i) {
        SCOPED_TRACE(runs[i].dump());
        // Undoes the level-then-seed order: i = 4 gives level 4 / 3 + 1 = 2 and, on the next line,
        // seed 4 % 3 + 1 = 2.
        EXPECT_EQ(runs[i]["level"], i / kSeeds + 1);
        EXPECT_EQ(runs[i]["seed"], i % kSeeds + 1);
        const bool won = runs[i]["outcome"] == "win";
        // Both comparisons work in both directions: a win has the target reached and health left,
        // and a loss has neither.
        EXPECT_EQ(won, runs[i]["kills"].get<int>() >= runs[i]["kill_target"].get<int>());
        EXPECT_EQ(won, runs[i]["health"].get<int>() > 0);
        // Null stands for "no knock-out" and has to agree with the count: a time without kills
        // fails, and so do kills without a time.
        EXPECT_EQ(runs[i]["first_kill_seconds"].is_null(), runs[i]["kills"] == 0);
    }

    // Each level's line is the sums of its runs: durations of wins only, first knock-outs of
    // the runs that had one, health over all runs.
    ASSERT_EQ(r["levels"].size(), size_t(kLevels));
    for (int level = 1; level <= kLevels; ++level) {
        const Json& l = r["levels"][level - 1];
        SCOPED_TRACE(l.dump());
        std::vector<double> winSeconds, firstKills, health;
        for (const Json& run : runs) {
            if (run["level"] != level) continue;
            if (run["outcome"] == "win") winSeconds.push_back(run["game_seconds"].get<double>());
            if (!run["first_kill_seconds"].is_null())
                firstKills.push_back(run["first_kill_seconds"].get<double>());
            // Lost runs count here as well and pull the mean down, unlike in the mean duration.
            health.push_back(run["health"].get<double>());
        }
        EXPECT_EQ(l["level"], level);
        EXPECT_EQ(l["runs"], kSeeds);
        EXPECT_EQ(l["wins"], int(winSeconds.size()));
        // The cast comes before the division; with whole numbers, 2 wins of 3 would give 0 instead
        // of 0.667.
        ExpectNear(l["win_rate"], double(winSeconds.size()) / kSeeds, "win_rate");
        ExpectNear(l["mean_game_seconds"], Mean(winSeconds), "mean_game_seconds");
        ExpectNear(l["mean_first_kill_seconds"], Mean(firstKills), "mean_first_kill_seconds");
        ExpectNear(l["mean_health_left"], Mean(health), "mean_health_left");
    }
    // Without a win on level 1, its mean duration would be checked against null and no real
    // figure.
    EXPECT_GE(r["levels"][0]["wins"].get<int>(), 1) << "level 1 is winnable";
}

TEST_F(BalanceRunTest, SameSeedsGiveTheSameReportWhateverTheNumberOfWorkers) {
    Outcome four = Pel("--headless --balance " + kRuns + " --jobs 4 --report four.json");
    ASSERT_EQ(four.code, 0) << four.err;
    const Json r = ReadJson(dir_ / "four.json");
    // Checked by itself because Portable drops it before the comparison below.
    EXPECT_EQ(r["jobs"], 4);
    EXPECT_EQ(Portable(r), Portable(*singleReport_));
}

// Ties the two modes together: a result from the balance can be replayed alone with autoplay,
// given the same seed and start level and an unused data folder.
TEST_F(BalanceRunTest, ARunPlaysWhatAutoplayPlaysForItsSeedAndLevelOnAFreshProfile) {
    Outcome one =
        Pel("--headless --autoplay --levels 1 --seed 3 --start-level 2 --data-dir data --report one.json");
    ASSERT_EQ(one.code, 0) << one.err;
    const Json played = ReadJson(dir_ / "one.json")["levels"][0];
    // The index is (level − 1) × kSeeds + (seed − 1) = 3 + 2 = 5, the last of the six runs. The
    // assert below catches a wrong index if the constants change.
    const Json& run = (*singleReport_)["runs"][kSeeds + 2];  // level 2, seed 3
    ASSERT_EQ(run["seed"], 3);
    EXPECT_EQ(played["level"], 2);
    for (const char* member :
         {"outcome", "game_seconds", "first_kill_seconds", "kills", "kill_target", "health"})
        EXPECT_EQ(played[member], run[member]) << member;
}

// Plays the baseline's runs as three separate shards, checks each part against the baseline, then
// merges the parts and expects the baseline's report and chart.
TEST_F(BalanceRunTest, ShardsHoldTheirSliceAndMergeIntoTheSingleRunsReport) {
    for (int k = 1; k <= 3; ++k) {
        const std::string part = "part" + std::to_string(k) + ".json";
        Outcome shard =
            Pel(fmt::format("--headless --balance {} --jobs 2 --shard {}/3 --report {}", kRuns, k, part));
        ASSERT_EQ(shard.code, 0) << shard.err;
        const Json p = ReadJson(dir_ / part);
        EXPECT_EQ(p["shard"], std::to_string(k) + "/3");
        // Runs 0 … 5 in level-then-seed order; shard k holds those with index % 3 == k − 1.
        ASSERT_EQ(p["runs"].size(), 2u);
        for (const Json& run : p["runs"]) {
            // Turns level and seed back into the run's place in the whole list: level 2, seed 1
            // gives 1 × 3 + 1 − 1 = 3, and 3 % 3 = 0 puts it in shard 1.
            const int index = (run["level"].get<int>() - 1) * kSeeds + run["seed"].get<int>() - 1;
            EXPECT_EQ(index % 3, k - 1) << run;
            EXPECT_EQ(run, (*singleReport_)["runs"][index]) << "a run does not depend on its shard";
        }
    }
    // The order of the parts on the command line does not matter.
    Outcome merge =
        Pel("--balance-merge part3.json part1.json part2.json --report merged.json --plot merged.png");
    ASSERT_EQ(merge.code, 0) << merge.err;
    const Json merged = ReadJson(dir_ / "merged.json");
    // A merged report is a whole run again; a shard member left in it would also break the
    // comparison with the baseline.
    EXPECT_FALSE(merged.contains("shard"));
    // Three parts with 2 workers each.
    EXPECT_EQ(merged["jobs"], 6) << "the workers of all parts";
    EXPECT_EQ(Portable(merged), Portable(*singleReport_));
    EXPECT_EQ(ReadText(dir_ / "merged.png"), *singlePlot_) << "the same report draws the same chart";
}

// A part written by hand: `runs` are {level, seed, win, seconds, first kill (< 0: none), health}.
struct HandRun {
    // Filled by position: {1, 1, true, 50, 10, 3} is level 1, seed 1, won after 50 seconds, first
    // knock-out at 10, 3 health left.
    int level, seed;
    bool won;
    double seconds, firstKill;
    int health;
};

// Builds a shard's report without playing. The defaults make two parts belong to the same game; a
// test passes another version or content to make them differ.
Json HandPart(const std::string& shard, int levels, int seeds, const std::vector<HandRun>& runs,
              const std::string& version = "0.1.0", const std::string& content = "c0ffee") {
    Json j;
    j["seeds"] = seeds;
    j["jobs"] = 2;
    j["wall_seconds"] = 1.5;
    j["version"] = version;
    j["content"] = content;
    j["shard"] = shard;
    // The level entries carry their number and no sums, so the sums in a merged report have to
    // come from the runs.
    j["levels"] = Json::array();
    for (int l = 1; l <= levels; ++l)
        j["levels"].push_back(Json{{"level", l}});
    j["runs"] = Json::array();
    for (const HandRun& r : runs) {
        // Both outcomes of the first-kill choice are wrapped in Json because the conditional needs
        // one common type. The target of 1 with 1 or 0 kills keeps each outcome consistent with
        // its kills.
        j["runs"].push_back(Json{{"level", r.level},
                                 {"seed", r.seed},
                                 {"outcome", r.won ? "win" : "lose"},
                                 {"game_seconds", r.seconds},
                                 {"first_kill_seconds", r.firstKill >= 0 ? Json(r.firstKill) : Json(nullptr)},
                                 {"kills", r.won ? 1 : 0},
                                 {"kill_target", 1},
                                 {"health", r.health}});
    }
    return j;
}

// The temporary stream closes at the end of the statement, so the file is complete before the
// program is started on it.
void WriteJson(const fs::path& file, const Json& j) { std::ofstream(file) << j.dump(); }

// Index order with 2 seeds: L1S1 0, L1S2 1, L2S1 2, L2S2 3; shard 1/2 holds 0 and 2.
const std::vector<HandRun> kShard1 = {{1, 1, true, 50, 10, 3}, {2, 1, false, 20, 5, 0}};
// Index 1 and 3, both lost and without a knock-out: these supply the cases a mean has to leave
// out.
const std::vector<HandRun> kShard2 = {{1, 2, false, 30, -1, 0}, {2, 2, false, 25, -1, 0}};

// Works on figures small enough to check by hand, first in the merged report and then in the
// pixels of its chart.
TEST_F(BalanceTest, MergedSumsCountWinsDurationsOfWinsFirstKnockOutsAndHealth) {
    WriteJson(dir_ / "a.json", HandPart("1/2", 2, 2, kShard1));
    WriteJson(dir_ / "b.json", HandPart("2/2", 2, 2, kShard2));
    Outcome merge = Pel("--balance-merge a.json b.json --report m.json --plot m.png");
    ASSERT_EQ(merge.code, 0) << merge.err;
    const Json m = ReadJson(dir_ / "m.json");
    EXPECT_EQ(m["seeds"], 2);
    EXPECT_EQ(m["jobs"], 4);
    EXPECT_EQ(m["wall_seconds"], 1.5) << "parts run side by side: the longest";
    EXPECT_EQ(m["content"], "c0ffee");
    // Seed 1 won and seed 2 lost: 1 / 2 = 0.5, the duration is the win's 50 alone, the first
    // knock-out is seed 1's 10, and health is (3 + 0) / 2 = 1.5. The members stand in the report's
    // order, which ordered_json takes into account when comparing.
    EXPECT_EQ(m["levels"][0],
              Json::parse(R"({"level":1,"runs":2,"wins":1,"win_rate":0.5,"mean_game_seconds":50.0,
        "mean_first_kill_seconds":10.0,"mean_health_left":1.5})"));
    // Two losses leave no duration to average, hence null, while seed 1's knock-out at 5 still
    // counts although that run was lost.
    EXPECT_EQ(m["levels"][1],
              Json::parse(R"({"level":2,"runs":2,"wins":0,"win_rate":0.0,"mean_game_seconds":null,
        "mean_first_kill_seconds":5.0,"mean_health_left":0.0})"));

    // The chart: a bar half-way up for level 1 on the left, none for level 2 on the right.
    engine::Texture2D picture;
    auto bytes = engine::Files::ReadAllBytes((dir_ / "m.png").string());
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(picture.LoadImage(*bytes));
    ASSERT_EQ(picture.width(), 1200);
    ASSERT_EQ(picture.height(), 675);
    // Takes y from the top, while GetPixel counts rows from the bottom: y = 450 of 675 reads row
    // 224. Each channel may be off by less than 8 of 255.
    auto barColoured = [&](int x, int y) {
        const engine::Color c = picture.GetPixel(x, picture.height() - 1 - y);  // rows bottom up
        return std::abs(c.r * 255 - 70) < 8 && std::abs(c.g * 255 - 130) < 8 && std::abs(c.b * 255 - 180) < 8;
    };
    auto barPixelsOnRow = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += barColoured(x, y) ? 1 : 0;
        return n;
    };
    // Rows measured from the top of the picture: 675 × 2 / 3 = 450 and 675 / 4 = 168, so the
    // larger number is the lower row.
    const int quarterUp = picture.height() * 2 / 3, threeQuartersUp = picture.height() / 4;
    // Asking for more than 100 pixels means a broad bar; a thin line or a letter in the same
    // colour would not be enough.
    EXPECT_GT(barPixelsOnRow(quarterUp, 100, 600), 100) << "level 1's bar reaches a quarter up";
    EXPECT_EQ(barPixelsOnRow(threeQuartersUp, 100, 600), 0) << "and stops below three quarters";
    EXPECT_EQ(barPixelsOnRow(quarterUp, 600, 1090), 0) << "level 2 was never won";
}

// Each case breaks one rule of the merge and expects exit code 1, a message that names the
// trouble, and no report.
TEST_F(BalanceTest, MergeRefusesPartsThatAreNotOneWholeRun) {
    struct Case {
        const char* name;
        std::vector<Json> parts;
        const char* message;
    };
    // Level 1, seed 2 has index 1, and 1 % 2 = 1 belongs to shard 2, yet the case below puts it in
    // shard 1/2.
    const std::vector<HandRun> outside = {{1, 2, true, 50, 10, 3}};
    const Case cases[] = {
        {"a shard missing", {HandPart("1/2", 2, 2, kShard1)}, "no part holds shard 2/2"},
        {"a shard twice",
         {HandPart("1/2", 2, 2, kShard1), HandPart("1/2", 2, 2, kShard1), HandPart("2/2", 2, 2, kShard2)},
         "shard 1/2 is in both"},
        {"another version",
         {HandPart("1/2", 2, 2, kShard1), HandPart("2/2", 2, 2, kShard2, "0.2.0")},
         "parts of different games cannot be merged"},
        {"other content",
         {HandPart("1/2", 2, 2, kShard1), HandPart("2/2", 2, 2, kShard2, "0.1.0", "beef")},
         "parts of different games cannot be merged"},
        {"other seeds", {HandPart("1/2", 2, 2, kShard1), HandPart("2/2", 2, 3, kShard2)}, "share these"},
        {"a run outside its shard",
         {HandPart("1/2", 2, 2, outside), HandPart("2/2", 2, 2, kShard2)},
         "level 1, seed 2, which is not in its shard 1/2"},
        {"a run missing",
         {HandPart("1/2", 2, 2, {kShard1[0]}), HandPart("2/2", 2, 2, kShard2)},
         "the parts hold 3 of the 4 runs"},
        {"a bad shard field", {HandPart("3/2", 2, 2, kShard1)}, "is not K/M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string args = "--balance-merge";
        // Later cases overwrite p0.json and its successors; a file left from a longer case does no
        // harm because the arguments name this case's parts alone.
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const std::string file = "p" + std::to_string(i) + ".json";
            WriteJson(dir_ / file, c.parts[i]);
            args += " " + file;
        }
        Outcome r = Pel(args + " --report m.json");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "m.json")) << "no report from parts that do not fit";
    }
    // JSON cut off in the middle, to reach the refusal that comes before any look at shards or
    // runs.
    std::ofstream(dir_ / "broken.json") << "{\"seeds\": 2,";
    Outcome broken = Pel("--balance-merge broken.json --report m.json");
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("broken.json is not a JSON object"), std::string::npos) << broken.err;
}

// Wrong combinations of options end with exit code 2, while work that was started and failed ends
// with 1 in the other tests.
TEST_F(BalanceTest, OptionsThatDoNotGoTogetherAreRefused) {
    struct Case {
        const char* args;
        const char* message;
    };
    // The shard cases cover K below 1, K above M and stray characters after the number. Each
    // message is a fragment, so the wording around it may change.
    const Case cases[] = {
        {"--balance --levels 2 --seeds 2 --report r.json", "add --headless"},
        {"--headless --balance --levels 2 --report r.json", "--balance needs --seeds"},
        {"--headless --balance --seeds 2 --report r.json", "--balance needs --levels"},
        {"--headless --balance --levels 2 --seeds 2", "needs --report"},
        {"--headless --balance --levels 2 --seeds 2 --report r.json --shard 0/3", "is not K/M"},
        {"--headless --balance --levels 2 --seeds 2 --report r.json --shard 4/3", "is not K/M"},
        {"--headless --balance --levels 2 --seeds 2 --report r.json --shard 1/3x", "is not K/M"},
        {"--headless --balance --autoplay --levels 2 --seeds 2 --report r.json", "--autoplay does not go"},
        {"--headless --jobs 2 --frames 10", "go with --balance"},
        {"--headless --frames 10 --plot p.png", "go with --balance"},
        {"--headless --frames 10 --screenshot-at 3", "--screenshot-at needs --screenshot"},
        {"--headless --frames 10 --start-level 3", "--start-level needs --autoplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = Pel(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The part exists and is a JSON object, so the refusal is about the two options and not about
    // an unreadable file.
    std::ofstream(dir_ / "p.json") << "{}";
    Outcome both = Pel("--headless --balance --levels 2 --seeds 2 --balance-merge p.json --report r.json");
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("do not go together"), std::string::npos) << both.err;
}

TEST_F(BalanceTest, AFailingRunStopsTheBalanceNamesTheRunAndLeavesNoFolderBehind) {
    // The empty assets folder makes the first scene fail. The private temporary folder starts
    // empty, so anything the workers leave behind shows up in the last check.
    fs::create_directories(dir_ / "empty-assets");
    fs::create_directories(dir_ / "tmp");
    // Calls Shell itself because TMPDIR has to stand before the program's name. With one worker,
    // level 1, seed 1 is the run that the message has to name.
    Outcome r =
        Shell("cd " + dir_.string() + " && TMPDIR=" + (dir_ / "tmp").string() + " " + Program().string() +
                  " --headless --balance --levels 2 --seeds 2 --jobs 1 --assets empty-assets --report r.json",
              dir_ / "stderr.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("level 1, seed 1: the first scene"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--seed 1 --start-level 1"), std::string::npos) << "how to play it alone: " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "r.json"));
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the workers' folders are removed";
}

// The cluster script over GNU parallel, on this machine alone.
TEST_F(BalanceRunTest, TheClusterScriptOnThisMachineGivesTheSingleRunsReport) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    const fs::path script = SourceTree() / "scripts" / "balance-cluster";
    ASSERT_TRUE(fs::exists(script)) << script;
    // The host ":" is GNU parallel's name for the local machine. Six runs over 4 shards do not
    // divide evenly, so parts of unequal size have to merge as well.
    Outcome r = Shell("cd " + dir_.string() + " && " + script.string() + " --hosts : " + kRuns +
                          " --shards 4 --pel " + Program().string() + " --report c.json --plot c.png",
                      dir_ / "stderr.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Portable(ReadJson(dir_ / "c.json")), Portable(*singleReport_));
    EXPECT_EQ(ReadText(dir_ / "c.png"), *singlePlot_);
}

// Both hosts are this machine; what differs is which pel comes first on each one's PATH.
TEST_F(BalanceTest, TheClusterScriptRefusesHostsWithAnotherVersionOfTheGame) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    // Two "hosts" reached through a stand-in for ssh: the second one's game is another version.
    const fs::path other = dir_ / "other";
    fs::create_directories(other);
    // Answers --version and fails on any other call, so a game started on this host could not pass
    // for a real run.
    std::ofstream(other / "pel")
        << "#!/bin/sh\n[ \"$1\" = --version ] && echo 'pel 9.9.9' && exit 0\nexit 1\n";
    // Drops leading options, takes the host's name, drops a "--" and runs the rest in a local
    // bash. For the host "other" it puts that folder first on PATH, so the fake pel hides the real
    // one.
    std::ofstream(dir_ / "ssh") << "#!/bin/bash\n"
                                   "while [ \"${1#-}\" != \"$1\" ]; do shift; done\n"  // options
                                   "host=$1; shift\n"
                                   "export SHELL=/bin/bash\n"  // a login sets it; parallel's worker needs it
                                   "[ \"$1\" = -- ] && shift\n"
                                   "[ \"$host\" = other ] && export PATH=" +
                                       other.string() +
                                       ":$PATH\n"
                                       "exec bash -c \"$*\"\n";
    fs::create_directories(dir_ / "bin");
    // The link gives the host "this" the real program under the plain name pel, through the PATH
    // set for the script below.
    fs::create_symlink(Program(), dir_ / "bin" / "pel");
    fs::permissions(other / "pel", fs::perms::owner_all);
    fs::permissions(dir_ / "ssh", fs::perms::owner_all);
    std::ofstream(dir_ / "hosts") << "# two machines\nthis\nother\n";
    const fs::path script = SourceTree() / "scripts" / "balance-cluster";
    // PARALLEL_SSH is the variable from which GNU parallel takes its ssh command, so no network is
    // needed.
    Outcome r = Shell("cd " + dir_.string() + " && PATH=" + (dir_ / "bin").string() +
                          ":$PATH PARALLEL_SSH=" + (dir_ / "ssh").string() + " " + script.string() +
                          " --hosts hosts --seeds 2 --levels 2 --report c.json",
                      dir_ / "stderr.txt");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("different versions"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pel 9.9.9"), std::string::npos) << "the versions are listed: " << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "c.json"));
}

}  // namespace
