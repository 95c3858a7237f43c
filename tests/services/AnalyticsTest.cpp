/*
 * Checks the analytics front end: how it forwards calls to an installed adapter, what it does
 * without one or with a failing one, and how start-up fetches the remote config. The direct tests
 * call a function and compare the adapter's recorded lines. The start-up tests run the real loader
 * frame by frame and measure game time around the analytics post-load action. An adapter can be
 * installed once, so tests that run several start-ups reset loader and analytics before each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "frame/Loader.h"
#include "services/Analytics.h"
#include "services/testing/Reset.h"
#include "tests/services/AnalyticsFakes.h"
#include "tests/services/ServicesFixture.h"

using Infrastructure::Analytics;
using Infrastructure::Loader;

namespace {

class AnalyticsTest : public ServicesTest {
protected:
    // The adapter is created but not installed, because one test needs analytics without it and
    // others set its answers first.
    void SetUp() override {
        ServicesTest::SetUp();
        fake = std::make_shared<FakeAnalytics>();
    }
    void TearDown() override {
        // The override is set outside the fixture and would reach later tests if it were not
        // cleared.
        engine::Application::SetInternetReachabilityOverride(std::nullopt);
        ServicesTest::TearDown();
    }
    // Runs the start-up loader to completion, noting the game time around the analytics
    // post-load action.
    void RunStartup() {
        // Priorities 79 and 81 enclose the analytics action at 80, so waitEnd - waitStart is the
        // game time that action took.
        Loader::AddPostloadAction(79, [this] {
            waitStart = engine::Time::time();
            return engine::Task<>::Completed();
        });
        Loader::AddPostloadAction(81, [this] {
            waitEnd = engine::Time::time();
            return engine::Task<>::Completed();
        });
        Loader::OnRuntimeInitialize();
        // The frame limit ends the loop if loading gets stuck. The fatal assertion after it leaves
        // just this helper, not the test that called it.
        for (int i = 0; i < 1200 && !Loader::IsCompleted(); ++i)
            Frames(1);
        ASSERT_TRUE(Loader::IsCompleted());
    }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(fake->calls.begin(), fake->calls.end(), call));
    }

    std::shared_ptr<FakeAnalytics> fake;
    float waitStart = -1, waitEnd = -1;
};

// Without an adapter, reads give back the caller's default and reports vanish without a log entry.
// No start-up action is registered either, so the loader has nothing of analytics to run.
TEST_F(AnalyticsTest, WithoutAdapterReadsDefaultAndReportsNothingSilently) {
    engine::Log::Capture cap;
    EXPECT_EQ(Analytics::RemoteConfig::Get("ad_banner_minlevel", 7), 7);
    EXPECT_EQ(Analytics::RemoteConfig::Get("adplaces", ""), "");
    EXPECT_EQ(Analytics::RemoteConfig::Get("adcross", std::string("x")), "x");
    EXPECT_EQ(Analytics::RemoteConfig::Get("speed", 1.25f), 1.25f);
    Analytics::Level::Start(1);
    Analytics::Level::End("bonus", 2, true);
    Analytics::Design::NewEvent("e", {{"a", "b"}});
    Analytics::Resources::Earn("ad_x", "gems", 5);
    Analytics::Ad::Request(Infrastructure::AdPlace(Infrastructure::AdType::Banner, "banner", 1));
    Analytics::Ad::Cross::Show("Some Game");
    EXPECT_TRUE(cap.Entries().empty());
    EXPECT_FALSE(Analytics::RemoteConfigReceived());
    EXPECT_TRUE(Loader::PreloadActions().empty());
    EXPECT_TRUE(Loader::PostloadActions().empty());
}

TEST_F(AnalyticsTest, InitializeInstallsOnceAndRegistersBothStartupActions) {
    engine::Log::Capture cap;
    // A null adapter is ignored and does not use up the single installation, so the next call
    // still succeeds.
    Analytics::Initialize(nullptr);
    EXPECT_FALSE(Analytics::IsInitialized());
    Analytics::Initialize(fake);
    Analytics::Initialize(std::make_shared<FakeAnalytics>());  // ignored
    EXPECT_TRUE(cap.Contains("[Analytics] Initialized with analytic instance: FakeAnalytics"));
    ASSERT_EQ(Loader::PreloadActions().size(), 1u);
    ASSERT_EQ(Loader::PostloadActions().size(), 1u);
    EXPECT_EQ(Loader::PreloadActions()[0].priority, 10);
    // RunStartup depends on this 80 for its measurements at 79 and 81.
    EXPECT_EQ(Loader::PostloadActions()[0].priority, 80);
    // The event must arrive at the first adapter, which shows that the second one did not replace
    // it.
    Analytics::Design::NewEvent("only_first");
    EXPECT_EQ(Count("LogEvent only_first"), 1);
}

TEST_F(AnalyticsTest, ForwardsEveryOperationWithItsArguments) {
    Analytics::Initialize(fake);
    fake->texts["adplaces"] = "{json}";
    fake->ints["ad_banner_minlevel"] = 4;
    EXPECT_EQ(Analytics::RemoteConfig::Get("adplaces", ""), "{json}");
    EXPECT_EQ(Analytics::RemoteConfig::Get("missing", "def"), "def");
    EXPECT_EQ(Analytics::RemoteConfig::Get("ad_banner_minlevel", 7), 4);
    EXPECT_EQ(Analytics::RemoteConfig::Get("f", 1.0f), 1.5f);  // the float overload reached

    Analytics::Level::Start(3);
    Analytics::Level::Start("bonus", 4);
    Analytics::Level::End(3, true);
    Analytics::Level::End("bonus", 4, false);
    Analytics::Resources::Earn("ad_reward_claim", "gems", 5);
    Analytics::Resources::Spend("shop_item", "coins", 20);
    Analytics::Ad::Request(Infrastructure::AdPlace(Infrastructure::AdType::Rewarded, "shop_item", 1));
    Analytics::Ad::Failed(Infrastructure::AdPlace(Infrastructure::AdType::Banner, "banner", 1));
    Analytics::Ad::Cross::Show("Mega Truck Race");
    Analytics::Ad::Cross::Clicked(" Big  City ");
    Analytics::Design::NewEvent("a");
    Analytics::Design::NewEvent("a", "b", "c");
    Analytics::Design::NewEvent("p", {{"k", "v"}});
    // The whole list is compared, so order counts too. Reads are absent because the adapter keeps
    // them apart. A level call without a mode reports "default", and a cross-promotion title is
    // lowercased and loses its spaces: " Big  City " becomes "bigcity".
    const std::vector<std::string> expected = {
        "LevelStart default 3",
        "LevelStart bonus 4",
        "LevelEnd default 3 won",
        "LevelEnd bonus 4 lost",
        "Earn ad_reward_claim gems 5",
        "Spend shop_item coins 20",
        "AdShowRequest 1 shop_item",
        "AdShowFailed 2 banner",
        "LogEvent croosad show megatruckrace",
        "LogEvent croosad click bigcity",
        "LogEvent a",
        "LogEvent a b c",
        "LogEvent p k=v",
    };
    EXPECT_EQ(fake->calls, expected);
}

TEST_F(AnalyticsTest, AdapterFailuresAreLoggedAndSwallowed) {
    Analytics::Initialize(fake);
    fake->isThrowing = true;
    engine::Log::Capture cap;
    // A read that throws falls back to the caller's default, just as if no adapter were installed.
    EXPECT_EQ(Analytics::RemoteConfig::Get("ad_banner_minlevel", 7), 7);
    EXPECT_EQ(Analytics::RemoteConfig::Get("adplaces", "d"), "d");
    EXPECT_EQ(Analytics::RemoteConfig::Get("f", 2.0f), 2.0f);
    EXPECT_NO_THROW({
        Analytics::Level::Start(1);
        Analytics::Resources::Spend("i", "keys", 1);
        Analytics::Ad::Cross::Clicked("X");
        Analytics::Design::NewEvent("e", {});
    });
    // Three reads and four reports make seven: each failure is caught and logged on its own, and
    // none stops the calls after it.
    EXPECT_EQ(cap.Count(engine::LogType::Exception), 7);
    EXPECT_TRUE(cap.Contains("adapter broke reading ad_banner_minlevel"));
    EXPECT_TRUE(cap.Contains("[Analytics] "));
}

TEST_F(AnalyticsTest, ProfileCurrencyChangesAreReported) {
    Analytics::Initialize(fake);
    Analytics::InstallProfileReporter();
    Infrastructure::Profile::EarnGems(7, "shop", "pack");
    Infrastructure::Profile::SpendGems(3, "shop", "item");
    // The item name joins the two strings with an underscore, "shop" and "pack" to "shop_pack".
    // Earning 7 first leaves enough gems to spend 3.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"Earn shop_pack gems 7", "Spend shop_item gems 3"}));
}

// How many attempts start-up makes for a script of fetch outcomes, and when.
struct FetchCase {
    const char* label;
    std::deque<FakeAnalytics::Fetch> script;
    FakeAnalytics::Fetch afterwards;
    int expectedTries;
};

// Five attempts half a second apart start at about 0, 0.5, 1, 1.5 and 2 seconds, so even the
// longest case ends before the limit of 2.6 checked below and the 3-second cap on waiting.
TEST_F(AnalyticsTest, FetchRetriesHalfASecondApartUpToFiveTimes) {
    using F = FakeAnalytics::Fetch;
    const FetchCase cases[] = {
        {"first succeeds", {F::Succeed}, F::Fail, 1},
        {"second succeeds", {F::Fail, F::Succeed}, F::Fail, 2},
        {"never succeeds", {}, F::Fail, 5},
        {"fifth succeeds", {F::Fail, F::Fail, F::Fail, F::Fail, F::Succeed}, F::Fail, 5},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Both resets are needed for each case: a loader that has completed would not run again,
        // and installed analytics would ignore the new adapter.
        pel::testing::ResetLoader();
        pel::testing::ResetAnalytics();
        fake = std::make_shared<FakeAnalytics>();
        fake->fetchScript = c.script;
        fake->fetchDefault = c.afterwards;
        engine::Log::Capture cap;
        Analytics::Initialize(fake);
        RunStartup();
        Frames(300);  // long after any further attempt would have come
        EXPECT_EQ(Count("FetchRemoteConfig"), c.expectedTries);
        EXPECT_EQ(Analytics::RemoteConfigTries(), c.expectedTries);
        // Holds for "never succeeds" as well: the flag says that fetching is over, not that values
        // arrived.
        EXPECT_TRUE(Analytics::RemoteConfigReceived());
        EXPECT_TRUE(cap.Contains("[Analytics] Remote config received? True"));
        // Starts at 1 to compare neighbours, so a case with one attempt has nothing to check. The
        // tolerance covers retries that have to wait for the next frame.
        for (size_t i = 1; i < fake->fetchTimes.size(); ++i)
            EXPECT_NEAR(fake->fetchTimes[i] - fake->fetchTimes[i - 1], 0.5, 0.05) << "attempt " << i + 1;
        // The wait ended once the values were in, well before the cap.
        EXPECT_LT(waitEnd - waitStart, 2.6f);
    }
}

// Here the adapter throws inside the fetch call and its callback does not run. Each throw must
// still use up one of the five attempts, or start-up would wait for an answer that cannot come.
TEST_F(AnalyticsTest, FetchThatCannotStartCountsAsAFailedAttempt) {
    Analytics::Initialize(fake);
    fake->isThrowing = true;
    engine::Log::Capture cap;
    RunStartup();
    Frames(300);
    EXPECT_EQ(Analytics::RemoteConfigTries(), 5);
    EXPECT_TRUE(Analytics::RemoteConfigReceived());
    // A lower bound, since other reports made during start-up throw and are logged as well.
    EXPECT_GE(cap.Count(engine::LogType::Exception), 5);
}

// A fetch without an answer is the one case that runs into the cap. The wait must last 3 seconds,
// with 0.2 allowed for frame steps, and loading then goes on without the values.
TEST_F(AnalyticsTest, StartupWaitsAtMostThreeSecondsOfGameTimeThenSetsUserProperties) {
    struct Case {
        engine::NetworkReachability reach;
        const char* internet;
    };
    for (Case c : {Case{engine::NetworkReachability::NotReachable, "offline"},
                   Case{engine::NetworkReachability::ReachableViaCarrierDataNetwork, "online"}}) {
        SCOPED_TRACE(c.internet);
        pel::testing::ResetLoader();
        pel::testing::ResetAnalytics();
        fake = std::make_shared<FakeAnalytics>();
        fake->fetchDefault = FakeAnalytics::Fetch::Never;
        // Set before start-up, which turns it into the "internet" user property checked below.
        engine::Application::SetInternetReachabilityOverride(c.reach);
        engine::Log::Capture cap;
        Analytics::Initialize(fake);
        RunStartup();
        EXPECT_GE(waitEnd - waitStart, 3.0f);
        EXPECT_LT(waitEnd - waitStart, 3.2f);
        EXPECT_TRUE(cap.Contains("[Analytics] Wait for remote config..."));
        EXPECT_TRUE(cap.Contains("[Analytics] Remote config received? False"));
        EXPECT_EQ(Count(std::string("SetUserProperty internet ") + c.internet), 1);
        EXPECT_EQ(Count("SetUserProperty market google"), 1);
        Frames(300);
        EXPECT_EQ(Count("FetchRemoteConfig"), 1);  // an unanswered fetch is not retried
        EXPECT_FALSE(Analytics::RemoteConfigReceived());
    }
}

}  // namespace
