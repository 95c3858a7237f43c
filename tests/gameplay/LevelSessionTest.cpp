// The level session: the play state's reset, which level definition a profile level plays,
// the riders' start slots, building the road and riders from templates, rebuilding, starting,
// and the level callbacks.

#include <filesystem>
#include <fstream>

#include "GameplayFixture.h"

using namespace gameplaytest;
using Pel::PlayInfo;
using State = Pel::Player::StateMode;

namespace {

namespace fs = std::filesystem;

// The smallest rider the session can build: no weapons, effects or animator. The three bar paths
// are listed in order, and the slot test expects them back as B0, B1, B2 beneath the same rider,
// so each created rider must refer to its own bars.
constexpr const char* kRiderTemplate = R"({"template": {
  "name": "Rider",
  "components": [{"component": "Pel.Player", "childObject": "Body", "visual": "Body/Visual",
                  "healthBars": ["Body/Bars/B0", "Body/Bars/B1", "Body/Bars/B2"]}],
  "children": [{"name": "Body", "layer": "Rider",
                "components": [{"component": "Pel.CollisionController", "player": ""}],
                "children": [{"name": "Visual"},
                             {"name": "Bars", "children": [{"name": "B0"}, {"name": "B1"}, {"name": "B2"}]}]}]
}})";

// A straight of the given length: P0 has no transform and so stays at the origin, while P1 lies
// `length` further along z.
std::string Segment(float length) {
    return R"({"template": {"name": "Segment",
      "components": [{"component": "Tavrik.Spline.Spline", "auto": false, "parts": 4},
                     {"component": "Road", "width": 10, "buildSurface": false}],
      "children": [{"name": "P0", "components": [{"component": "Tavrik.Spline.SplinePoint"}]},
                   {"name": "P1", "transform": {"position": [0, 0, )" +
           std::to_string(length) + R"(]}, "components": [{"component": "Tavrik.Spline.SplinePoint"}]}]}})";
}

// `bots` and `segments` are pasted in unquoted, so they must already be JSON arrays such as "[0,
// 1]". No durations are written, which leaves maxDuration and forceToFinishTime at their defaults.
std::string Level(int kills, int theme, const std::string& bots, const std::string& segments) {
    return R"({"asset": "Pel.LevelConfig", "theme": )" + std::to_string(theme) + R"(, "killCountToWin": )" +
           std::to_string(kills) + R"(, "killScore": 20, "winScore": 100, "bots": )" + bots +
           R"(, "segments": )" + segments + "}";
}

// Runs the session against a small content tree written to disk for each test, so the expected
// numbers depend on the files below and not on the game's own levels.
class LevelSession : public GameplayTest {
protected:
    // Carries the process id, so test processes running side by side don't delete each other's
    // files.
    fs::path dir;
    // The installed profileLevel handler reads this at each call, so a test changes level by
    // assigning it before ResetGame.
    int profileLevel = 1;

    // The base set-up has to come first: it resets the Host, and the handlers below are installed
    // into it afterwards.
    void SetUp() override {
        GameplayTest::SetUp();
        dir = fs::temp_directory_path() / ("pel-level-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        Write("Game/Riders/Rider_01.json", kRiderTemplate);
        Write("Game/Roads/Segments/Theme_0/Segment_01.json", Segment(100));
        Write("Game/Roads/Segments/Theme_0/Segment_02.json", Segment(50));
        Write("Game/Roads/Segments/Theme_1/Segment_01.json", Segment(200));
        // The definitions differ in kill target, bot count and road, so a test can tell from the
        // result which one was played. Their positions count from 0: Level_01 is position 0.
        Write("Game/Levels/Level_01.json", Level(1, 0, "[0, 0]", "[0, 1]"));
        Write("Game/Levels/Level_02.json", Level(2, 1, "[0, 0, 0, 0, 0]", "[0]"));
        Write("Game/Levels/Level_03.json", Level(3, 0, "[]", "[1, 1, 0]"));
        engine::Resources::SetAssetsFolder(dir.string());
        auto& h = Pel::Host::Installed();
        h.listResources = &Pel::Host::ListById;
        h.profileLevel = [this] { return profileLevel; };
        // 7 is not used as a profileLevel in these tests, so finding it in level.number shows that
        // the number comes from this handler.
        h.profileCampainLevel = [] { return 7; };
    }
    // The scene is cleared while the folder still exists. The assets folder is then pointed back
    // at the source tree before the temporary one goes, so later tests in the process don't look
    // for content in a deleted place.
    void TearDown() override {
        GameplayTest::TearDown();
        engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        fs::remove_all(dir);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before anything loads it.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text;
    }
    // Segments and riders both hang directly under the playground, so the tests write the expected
    // count as segments + riders.
    static int RootChildren() { return Pel::Playground::Instance()->transform()->childCount(); }
};

// PlayInfo is static and outlives a level, so whatever Reset missed would leak into the next one.
// Fields of each kind are dirtied first to make the check mean something.
TEST_F(LevelSession, PlayInfoResetGivesAFreshLevelAndNoCallbacks) {
    PlayInfo::level.killCountToWin = 9;
    PlayInfo::level.bots = {1, 2};
    PlayInfo::level.mode = Pel::Info::Level::Mode::Bonus;
    PlayInfo::players.resize(3);
    PlayInfo::stats.startCoins = 4;
    PlayInfo::onWin = [](const std::function<void()>&) {};
    PlayInfo::onLeave = [](const std::function<void(bool)>&) {};
    PlayInfo::Reset();
    EXPECT_EQ(PlayInfo::level.killCountToWin, 1);
    EXPECT_TRUE(PlayInfo::level.IsCampaign());
    EXPECT_TRUE(PlayInfo::level.bots.empty());
    EXPECT_TRUE(PlayInfo::level.segments.empty());
    EXPECT_TRUE(PlayInfo::players.empty());
    EXPECT_EQ(PlayInfo::stats.startCoins, 0);
    EXPECT_FALSE(PlayInfo::onWin || PlayInfo::onLeave || PlayInfo::onLosing || PlayInfo::onLosed);

    PlayInfo::stats.startCoins = 5;
    PlayInfo::stats.grabbedCoins = 3;
    PlayInfo::stats.availableCoins = 100;
    // 5 at the start + 3 grabbed = 8; the 100 available coins don't enter the total.
    EXPECT_EQ(PlayInfo::stats.TotalCoins(), 8);
    // No bots and a target of 1: never won by knock-outs.
    EXPECT_EQ(PlayInfo::stats.KillCount(), 0);
    EXPECT_FALSE(PlayInfo::stats.KilledEnough());
}

// Level 4 gives 4 % 3 = 1, the second definition, with a target of 2. Level -1 must wrap to
// position 2 (target 3), whereas C++'s own -1 % 3 is -1 and would index before the start.
TEST_F(LevelSession, ProfileLevelPicksTheDefinitionByPositionModuloTheCount) {
    // Three definitions (targets 1, 2, 3 by position 0, 1, 2): levels 1, 2, 3, 4 play 1, 2, 0, 1.
    const struct { int level, kills; } cases[] = {{1, 2}, {2, 3}, {3, 1}, {4, 2}, {6, 1}, {0, 1}, {-1, 3}};
    for (const auto& c : cases) {
        profileLevel = c.level;
        Pel::CampainLogic::ResetGame();
        EXPECT_EQ(PlayInfo::level.killCountToWin, c.kills) << c.level;
        EXPECT_EQ(PlayInfo::level.number, 7);
    }
}

// Bot i, counted from 0, starts at 15 + 10 * i, so the fifth is at 15 + 40 = 55. Sides alternate
// from -2, the interval set in the tuning.
TEST_F(LevelSession, CopiesTheDefinitionAndLaysRidersOnTheirStartSlots) {
    tuning.botsHorizontalInterval = 2;
    tuning.botsVerticalInterval = 10;
    tuning.firstBotsVerticalDistance = 15;
    profileLevel = 1;  // Level_02: five bots, theme 1, one 200-unit segment
    Pel::CampainLogic::ResetGame();
    const auto& level = PlayInfo::level;
    EXPECT_EQ(level.botsCount, 5);
    EXPECT_EQ(level.theme, 1);
    EXPECT_EQ(level.killReward, 20);
    EXPECT_EQ(level.winReward, 100);
    EXPECT_EQ(level.maxDuration, 60);
    EXPECT_EQ(level.forceToFinishTime, 40);
    EXPECT_EQ(Road::TotalLenght(), 200);

    // (id, sideways offset, distance): the player on the centre line at 0, then the bots.
    const int expected[][3] = {{0, 0, 0}, {1, -2, 15}, {1, 2, 25}, {1, -2, 35}, {1, 2, 45}, {1, -2, 55}};
    // Both sizes are asserted, not just expected, because the loop indexes both lists up to 5.
    ASSERT_EQ(PlayInfo::players.size(), 6u);
    ASSERT_EQ(Pel::Playground::Players().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const auto& setup = PlayInfo::players[i];
        EXPECT_EQ(setup.id, expected[i][0]);
        EXPECT_EQ(setup.startPositionX, expected[i][1]);
        EXPECT_EQ(setup.startPositionZ, expected[i][2]);
        Pel::Player* rider = Pel::Playground::Players()[i].Get();
        ASSERT_TRUE(rider);
        EXPECT_EQ(rider->IsBot(), i > 0);
        EXPECT_EQ(rider->State(), State::Ready);
        EXPECT_EQ(rider->Model().startPositionZ, expected[i][2]);
        // The root carries only the distance along the road and the body carries the sideways
        // offset: for the first bot the root is at (0, 0, 15) and the body at (-2, 0, 15).
        ExpectNear(rider->transform()->position(), {0, 0, static_cast<float>(expected[i][2])});
        ExpectNear(rider->ChildPosition(),
                   {static_cast<float>(expected[i][1]), 0, static_cast<float>(expected[i][2])});
        ASSERT_EQ(rider->HealthBars().size(), 3u);
        for (int b = 0; b < 3; ++b) {
            engine::Object* bar = rider->HealthBars()[b].Get();
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->name(), "B" + std::to_string(b));
            EXPECT_TRUE(bar->transform()->IsChildOf(rider->transform()));
        }
    }
    EXPECT_EQ(Pel::Playground::Player(), Pel::Playground::Players()[0].Get());
    EXPECT_EQ(Pel::Bot::RemainedBotsCount(), 5);
    EXPECT_EQ(PlayInfo::stats.KillCount(), 0);
}

// The counts are read straight after the second ResetGame with no frame in between, so the old
// road and riders must have left the playground, the road list and the bot count by the time it
// returns. The road is 100 + 50 = 150, not 300.
TEST_F(LevelSession, RebuildingLeavesOneRoadAndOneSetOfRiders) {
    profileLevel = 3;  // Level_01: two bots, segments [0, 1] of theme 0
    Pel::CampainLogic::ResetGame();
    Pel::CampainLogic::ResetGame();
    EXPECT_EQ(RootChildren(), 2 + 3);
    EXPECT_EQ(Road::all().size(), 2u);
    EXPECT_EQ(Road::TotalLenght(), 150);
    EXPECT_EQ(Pel::Bot::RemainedBotsCount(), 2);
    // Gives any delayed clean-up of the first set of riders a chance to run; it must not lower the
    // count of the new bots.
    Frames(2);
    EXPECT_EQ(Pel::Bot::RemainedBotsCount(), 2);

    profileLevel = 2;  // Level_03: no bots, segments [1, 1, 0]
    Pel::CampainLogic::ResetGame();
    EXPECT_EQ(RootChildren(), 3 + 1);
    // 50 + 50 + 100: a segment listed twice is built twice.
    EXPECT_EQ(Road::TotalLenght(), 200);
    EXPECT_EQ(PlayInfo::level.botsCount, 0);
    EXPECT_EQ(Pel::Bot::RemainedBotsCount(), 0);
    // The second segment starts where the first ends.
    ExpectNear(Road::all()[1]->transform()->position(), {0, 0, 50});
}

TEST_F(LevelSession, StartInstallsCallbacksOpensPlayingAndSetsEveryRiderRiding) {
    profileLevel = 3;
    Pel::CampainLogic::ResetGame();
    Pel::CampainLogic::StartGame();
    EXPECT_EQ(rec.playingScreens, 1);
    for (auto& rider : Pel::Playground::Players())
        EXPECT_EQ(rider->State(), State::Riding);
    // Asserted because all four are called below, and calling an empty std::function throws.
    ASSERT_TRUE(PlayInfo::onLeave && PlayInfo::onLosing && PlayInfo::onLosed && PlayInfo::onWin);

    // Leaving pauses under the popup; either answer restores time before the screen acts:
    // resuming gives back the speed the game had (a slow motion goes on), home normal speed.
    // (speed before the pause, the answer, the speed the screen sees)
    const struct {
        float before;
        bool goHome;
        float after;
    } answers[] = {{1, false, 1}, {1, true, 1}, {0.3f, false, 0.3f}, {0.3f, true, 1}};
    for (const auto& c : answers) {
        SCOPED_TRACE(testing::Message() << c.before << (c.goHome ? " home" : " resume"));
        engine::Time::SetTimeScale(c.before);
        float scaleSeen = -1;
        // Starts as the opposite of the expected answer, and scaleSeen as -1, so a callback that
        // never runs fails both checks.
        bool answer = !c.goHome;
        PlayInfo::onLeave([&](bool home) {
            scaleSeen = engine::Time::timeScale();
            answer = home;
        });
        EXPECT_EQ(engine::Time::timeScale(), 0);
        ASSERT_TRUE(rec.pauseClose);
        // Plays the player's answer: the fixture kept the popup's close handler instead of showing
        // a popup.
        rec.pauseClose(c.goHome);
        EXPECT_EQ(scaleSeen, c.after);
        EXPECT_EQ(answer, c.goHome);
    }
    EXPECT_EQ(rec.pausePopups, 4);
    engine::Time::SetTimeScale(1);

    // One flag serves all three calls: none of them may run its continuation before returning.
    // Winning only opens its popup at this point.
    bool called = false;
    PlayInfo::onWin([&] { called = true; });
    PlayInfo::onLosed([&] { called = true; });
    PlayInfo::onLosing([&](bool) { called = true; });
    EXPECT_EQ(rec.winPopups, 1);
    EXPECT_FALSE(called);
}

TEST_F(LevelSession, MissingContentIsReportedAndBuildsNothing) {
    // A fourth file changes the modulo: level 3 is now 3 % 4 = 3, this definition, where with
    // three files it was position 0.
    Write("Game/Levels/Level_04.json", Level(1, 5, "[0]", "[0]"));  // theme 5 has no folder
    profileLevel = 3;
    engine::Log::Capture cap;
    Pel::CampainLogic::ResetGame();
    EXPECT_TRUE(cap.Contains("Theme_5"));
    EXPECT_EQ(Pel::Playground::Player(), nullptr);
    // A level that fails to build must not leave half of itself behind: no segments and no riders,
    // not even the player.
    EXPECT_EQ(RootChildren(), 0);
}

}  // namespace
