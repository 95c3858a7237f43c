/*
 * Checks the advertising layer end to end, from the gate that admits or refuses a request to the
 * answer the caller hears. A scripted provider takes the place of the ad network and a recording
 * analytics adapter collects the reports, so a test compares provider calls, report lines and
 * callback answers with each other. The fixture installs the adapter, a default set of ad places
 * and level 1, but leaves Ad::Initialize to the test, because one test needs the provider to be
 * absent. The provider reads its mode at the moment of a request, so the mode has to be set before
 * the ad is shown. Later tests cover remote replacement of the ad places and the choice of place
 * by level mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/Time.h"
#include "frame/LevelAds.h"
#include "frame/Loader.h"
#include "gameplay/PlayInfo.h"
#include "services/Analytics.h"
#include "services/InfrastructureConfig.h"
#include "tests/services/AnalyticsFakes.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/PlayerPrefsEx.h"

using Infrastructure::Ad;
using Infrastructure::AdType;
using Infrastructure::Analytics;
using Infrastructure::Config;
using Infrastructure::Loader;
using Infrastructure::Profile;

namespace {

// Answers a request in the way chosen beforehand through `mode`. Except in Hold and Throw,
// callbacks run inside the Show call itself, so a test can check the result on the next line
// without running frames.
class FakeProvider : public Ad::IProvider {
public:
    // Hold keeps both callbacks for the test to fire later. CloseTwiceThenFail gives three
    // contradicting answers to one request, to prove that the first one alone counts.
    enum class Mode { Close, Fail, Throw, Hold, CloseTwiceThenFail };
    Mode mode = Mode::Close;
    // Passed to onClose: true for an ad watched to its reward, false for one closed early.
    bool closeWith = true;
    std::vector<std::string> calls;
    // Starts at -1, a scale no test sets, so a 0 read later must have been recorded by a Show call
    // made while the game was paused.
    float timeScaleDuringShow = -1;
    // Filled in Hold mode only. After a held banner heldClose is empty, since a banner request has
    // no close callback, and calling it would throw std::bad_function_call.
    std::function<void(bool)> heldClose;
    std::function<void()> heldFail;

    void ShowInterstitial(std::function<void(bool)> onClose, std::function<void()> onFailed) override {
        Run("interstitial", std::move(onClose), std::move(onFailed));
    }
    void ShowRewarded(std::function<void(bool)> onClose, std::function<void()> onFailed) override {
        Run("rewarded", std::move(onClose), std::move(onFailed));
    }
    // A banner stays on screen and has no close event, hence the null. Close mode then does
    // nothing for it; CloseTwiceThenFail calls onClose unchecked and must not be combined with a
    // banner.
    void ShowBanner(std::function<void()> onFailed) override { Run("banner", nullptr, std::move(onFailed)); }
    void HideBanner() override { calls.push_back("hide"); }
    std::string ToString() const override { return "FakeProvider"; }

private:
    // Notes the call and the current time scale before acting on the mode, so both are on record
    // even when the mode is Throw.
    void Run(const char* what, std::function<void(bool)> onClose, std::function<void()> onFailed) {
        calls.push_back(what);
        timeScaleDuringShow = engine::Time::timeScale();
        switch (mode) {
            case Mode::Close:
                if (onClose) onClose(closeWith);
                break;
            case Mode::Fail:
                onFailed();
                break;
            case Mode::Throw:
                throw std::runtime_error("network exploded");
            case Mode::Hold:
                heldClose = std::move(onClose);
                heldFail = std::move(onFailed);
                break;
            case Mode::CloseTwiceThenFail:
                onClose(closeWith);
                onClose(!closeWith);
                onFailed();
                break;
        }
    }
};

class AdTest : public ServicesTest {
protected:
    // The base fixture is set up first here and torn down last below, so the state this class
    // touches lies within the lifetime of the base's.
    void SetUp() override {
        ServicesTest::SetUp();
        Pel::PlayInfo::Reset();
        analytics = std::make_shared<FakeAnalytics>();
        provider = std::make_shared<FakeProvider>();
        Analytics::Initialize(analytics);
        // A default record is used in place of the shipped asset. The asset's banner minimum is 5,
        // which would refuse the level 1 set below, while the default lets each type through. The
        // assignment also drops any pattern positions an earlier test advanced.
        Config::AdPlaces() = {};
        // Level 1 is the lowest level that passes a minimum of 0, as the gate wants a level above
        // the minimum.
        Profile::SetLevel(1);
    }
    void TearDown() override {
        Pel::PlayInfo::Reset();
        ServicesTest::TearDown();
    }
    // Returns the live record by reference, so a test's edits are what Ad sees at its next
    // request.
    Infrastructure::Model::AdPlaces& Places() { return Config::AdPlaces(); }
    // The outcomes a callback heard.
    struct Answers {
        std::vector<bool> heard;
        // The callback captures `this`, so the Answers object must outlive each callback handed
        // out, including one the provider holds. Answers are appended, not overwritten: an empty
        // list means no answer, and two entries after one request mean it was answered twice.
        Ad::Callback Fn() {
            return [this](bool b) { heard.push_back(b); };
        }
    };
    std::vector<std::string> AdReports() const {
        std::vector<std::string> out;
        // rfind with position 0 is a "starts with" test. It keeps AdShowRequest and AdShowFailed
        // lines and drops the others, such as those of the remote config fetch.
        for (auto& c : analytics->calls)
            if (c.rfind("AdShow", 0) == 0) out.push_back(c);
        return out;
    }

    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeProvider> provider;
};

// The profile level must be strictly above the minimum for the place's type: a minimum of 3
// refuses level 3 and admits level 4. A type outside the three known ones is refused.
TEST_F(AdTest, LevelGateByTypeMinimumAndOverride) {
    struct Case {
        AdType type;
        int minLevel;
        int profileLevel;
        bool isShown;
    };
    const Case cases[] = {
        {AdType::Rewarded, 0, 1, true},     {AdType::Rewarded, 1, 1, false},
        {AdType::Rewarded, 1, 2, true},     {AdType::Interstitial, 3, 3, false},
        {AdType::Interstitial, 3, 4, true}, {AdType::Banner, 5, 5, false},
        {AdType::Banner, 5, 6, true},       {static_cast<AdType>(9), -100, 1, false},
    };
    Ad::Initialize(provider);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " min " << c.minLevel
                                        << " level " << c.profileLevel);
        Places() = {};
        // All three minimums start at 100 and only the one under test is lowered. A gate that
        // looked at another type's minimum would refuse the rows that expect an ad.
        Places().interstitialMinLevel = Places().rewardedMinLevel = Places().bannerMinLevel = 100;
        if (c.type == AdType::Rewarded) Places().rewardedMinLevel = c.minLevel;
        if (c.type == AdType::Interstitial) Places().interstitialMinLevel = c.minLevel;
        if (c.type == AdType::Banner) Places().bannerMinLevel = c.minLevel;
        Profile::SetLevel(c.profileLevel);
        // Provider and adapter live through the whole table, so without clearing, the counts below
        // would add up from row to row.
        provider->calls.clear();
        analytics->calls.clear();
        Ad::Place place(c.type, "p", 1);
        Answers a;
        Ad::Show(place, a.Fn());
        EXPECT_EQ(provider->calls.size(), c.isShown ? 1u : 0u);
        // A banner on show has no outcome to report; every other request hears one.
        if (c.isShown && c.type == AdType::Banner) EXPECT_TRUE(a.heard.empty());
        else EXPECT_EQ(a.heard, std::vector<bool>{c.isShown});
        EXPECT_EQ(AdReports().size(), c.isShown ? 1u : 0u);  // refusals report nothing
        EXPECT_EQ(place.Index, c.isShown ? 1 : 0);           // nor advance the pattern
    }

    // An installed predicate decides instead of the minimum levels.
    Places().rewardedMinLevel = 100;
    // The profile is still at level 1 from the last row, so a minimum of 100 would refuse this
    // place. An ad can therefore come only from the predicate's consent.
    Ad::Place place(AdType::Rewarded, "p", 1);
    Ad::OnValidateAdPlace = [](const Ad::Place& p) { return p.name == "p"; };
    Answers a;
    Ad::ShowRewarded(place, a.Fn());
    EXPECT_EQ(a.heard, std::vector<bool>{true});
    // The reverse case: the minimum of 0 set next would admit level 1, yet the predicate refuses,
    // and the caller hears false.
    Ad::OnValidateAdPlace = [](const Ad::Place&) { return false; };
    Places().rewardedMinLevel = 0;
    Ad::ShowRewarded(place, a.Fn());
    EXPECT_EQ(a.heard, (std::vector<bool>{true, false}));
}

// A request passes two checks in turn: the level gate, then the place's own pattern, read at
// Index. Each round sends one request the gate refuses and one it admits, so the twelve answers
// come in pairs whose first half is false.
TEST_F(AdTest, ShowPatternCountsOnlyRequestsPassingTheGate) {
    Ad::Initialize(provider);
    Ad::Place place(AdType::Interstitial, "every_second", 1);
    // The admitted requests read 0, 1, 0, 1, 0, 1 from this pattern, so the 2nd, 4th and 6th show
    // an ad. In the list of twelve these are the 4th, 8th and 12th answers. Index keeps counting
    // to 6 and does not fall back to 0 at the pattern's length of 2.
    place.active = {0, 1};
    Answers a;
    for (int i = 0; i < 6; ++i) {
        Profile::SetLevel(0);  // refused by the gate in between: does not move the pattern
        Ad::ShowInterstitial(place, a.Fn());
        Profile::SetLevel(1);
        Ad::ShowInterstitial(place, a.Fn());
    }
    EXPECT_EQ(a.heard, (std::vector<bool>{false, false, false, true, false, false, false, true, false, false,
                                          false, true}));
    EXPECT_EQ(place.Index, 6);
    EXPECT_EQ(provider->calls.size(), 3u);

    // The third argument is 0 here, which makes the place inactive. The gate still admits the
    // request, since the last level set was 1, so Index moves to 1 although the answer is false.
    Ad::Place empty(AdType::Interstitial, "empty", 0);
    EXPECT_FALSE(empty.IsActive());
    Ad::Show(empty, a.Fn());
    EXPECT_EQ(a.heard.back(), false);
    EXPECT_EQ(empty.Index, 1);

    // The shipped pattern of four 1s shows at every allowed request.
    Answers b;
    // Five requests against four entries: the fifth has to wrap round to the start of the pattern.
    for (int i = 0; i < 5; ++i)
        Ad::ShowInterstitial(Places().campaignEnd, b.Fn());
    EXPECT_EQ(b.heard, std::vector<bool>(5, true));
}

// A place sent to the entry point of another type is a programming error and not a refusal. It is
// logged with the place's name and the callback stays silent, whereas a refusal answers false.
// Neither the provider nor the pattern position may be touched.
TEST_F(AdTest, WrongEntryPointLogsAndNeverAnswers) {
    Ad::Initialize(provider);
    struct Case {
        AdType placeType;
        std::function<void(Ad::Place&, Ad::Callback)> entry;
        const char* message;
    };
    // ShowBanner takes no callback, so for the third row the log entry, the idle provider and the
    // unmoved Index carry the check.
    const Case cases[] = {
        {AdType::Banner, [](Ad::Place& p, Ad::Callback cb) { Ad::ShowRewarded(p, std::move(cb)); },
         "Type mismatch on Ad.ShowRewarded("},
        {AdType::Rewarded, [](Ad::Place& p, Ad::Callback cb) { Ad::ShowInterstitial(p, std::move(cb)); },
         "Type mismatch on Ad.ShowInterstitial("},
        {AdType::Interstitial, [](Ad::Place& p, const Ad::Callback&) { Ad::ShowBanner(p); },
         "Type mismatch on Ad.ShowBanner("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        engine::Log::Capture cap;
        Ad::Place place(c.placeType, "wrong_place", 1);
        Answers a;
        c.entry(place, a.Fn());
        EXPECT_TRUE(cap.Contains(c.message));
        EXPECT_TRUE(cap.Contains("wrong_place"));
        EXPECT_TRUE(cap.Contains(")!"));
        EXPECT_TRUE(a.heard.empty());
        // The call list is not cleared between rows, because it must stay empty through all of
        // them.
        EXPECT_TRUE(provider->calls.empty());
        EXPECT_EQ(place.Index, 0);
    }
}

// Whatever way the provider ends a full-screen ad, the game is paused during the show, the earlier
// time scale comes back, and the caller hears one answer.
TEST_F(AdTest, FullScreenAdPausesAndRestoresTheEarlierTimeScaleOnce) {
    using M = FakeProvider::Mode;
    struct Case {
        const char* label;
        AdType type;
        M mode;
        bool closeWith;
        std::vector<bool> heard;
        bool isFailureReported;
    };
    // In the last row the provider sends true, then false, then a failure. The expected single
    // true and the missing failure report show that the second and third answers are dropped. A
    // provider that throws is treated like one that reports failure.
    const Case cases[] = {
        {"interstitial closed", AdType::Interstitial, M::Close, true, {true}, false},
        {"rewarded not earned", AdType::Rewarded, M::Close, false, {false}, false},
        {"rewarded fails", AdType::Rewarded, M::Fail, true, {false}, true},
        {"provider throws", AdType::Interstitial, M::Throw, true, {false}, true},
        {"provider answers three times", AdType::Rewarded, M::CloseTwiceThenFail, true, {true}, false},
    };
    Ad::Initialize(provider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine::Log::Capture cap;
        analytics->calls.clear();
        provider->mode = c.mode;
        provider->closeWith = c.closeWith;
        // A scale other than 1 tells restoring the earlier value apart from resetting to normal
        // speed. It is set again for each row because every row needs its own starting value.
        engine::Time::SetTimeScale(0.25f);
        Ad::Place place(c.type, "slowmo", 1);
        Answers a;
        Ad::Show(place, a.Fn());
        EXPECT_EQ(provider->timeScaleDuringShow, 0.0f);
        EXPECT_EQ(engine::Time::timeScale(), 0.25f);
        EXPECT_EQ(a.heard, c.heard);
        // The request is reported before the outcome is known, so a failing rewarded ad gives
        // "AdShowRequest 1 slowmo" followed by "AdShowFailed 1 slowmo".
        std::vector<std::string> reports = {"AdShowRequest " + std::to_string(int(c.type)) + " slowmo"};
        if (c.isFailureReported) reports.push_back("AdShowFailed " + std::to_string(int(c.type)) + " slowmo");
        EXPECT_EQ(AdReports(), reports);
        // The text of a caught exception must reach the log, and must be absent from the rows
        // where nothing was thrown.
        EXPECT_EQ(cap.Contains("network exploded"), c.mode == M::Throw);
    }
}

TEST_F(AdTest, HeldAdKeepsTheGamePausedUntilItCloses) {
    Ad::Initialize(provider);
    provider->mode = FakeProvider::Mode::Hold;
    engine::Time::SetTimeScale(0.5f);
    Answers a;
    Ad::ShowRewarded(Places().shopItem, a.Fn());
    // Frames pass while the ad is open, to show that neither the pause nor the missing answer
    // resolves itself with time.
    Frames(3);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(a.heard.empty());
    // The provider answers after Show has returned, so the 0.5 restored here must have been
    // remembered since the request.
    provider->heldClose(true);
    provider->heldFail();  // too late: ignored
    EXPECT_EQ(engine::Time::timeScale(), 0.5f);
    EXPECT_EQ(a.heard, std::vector<bool>{true});
    // The late failure leaves no AdShowFailed line either, so the first answer settles the reports
    // as well as the callback.
    EXPECT_EQ(AdReports(), std::vector<std::string>{"AdShowRequest 1 shop_item"});
}

// A banner shares the screen with the running game, so the provider must see the scale unchanged,
// in contrast to the 0 it sees for full-screen ads.
TEST_F(AdTest, BannerLeavesTimeScaleAndHideGoesToProvider) {
    Ad::Hide();  // no provider: nothing happens
    Ad::Initialize(provider);
    provider->mode = FakeProvider::Mode::Hold;
    engine::Time::SetTimeScale(0.75f);
    Ad::ShowBanner(Places().banner);
    EXPECT_EQ(provider->timeScaleDuringShow, 0.75f);
    // The failure arrives after ShowBanner has returned. With no callback to tell, it shows up as
    // a report line, and it must not disturb the time scale.
    provider->heldFail();
    EXPECT_EQ(engine::Time::timeScale(), 0.75f);
    Ad::Hide();
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"banner", "hide"}));
    EXPECT_EQ(AdReports(), (std::vector<std::string>{"AdShowRequest 2 banner", "AdShowFailed 2 banner"}));
}

// A missing provider counts as a failed show and not as a refusal: the request has passed gate and
// pattern, so both the request and its failure are reported and the caller hears false once.
TEST_F(AdTest, WithoutProviderAnActivePlaceFailsOnce) {
    engine::Time::SetTimeScale(0.3f);
    Answers a;
    Ad::ShowInterstitial(Places().campaignEnd, a.Fn());
    EXPECT_EQ(a.heard, std::vector<bool>{false});
    EXPECT_EQ(engine::Time::timeScale(), 0.3f);
    EXPECT_EQ(AdReports(),
              (std::vector<std::string>{"AdShowRequest 0 campaign_end", "AdShowFailed 0 campaign_end"}));
}

TEST_F(AdTest, InitializeLogsOnceAndChecksRemoteConfigWhenLoadingCompletes) {
    engine::Log::Capture cap;
    // Initialization comes before the loader starts, since the check of the remote config is
    // expected to run as part of loading.
    Ad::Initialize(provider);
    Ad::Initialize(std::make_shared<FakeProvider>());
    EXPECT_TRUE(cap.Contains("[Ad] Initialized with Ad provider: FakeProvider"));
    // Success at the first attempt spares the start-up the retries of the fetch.
    analytics->fetchDefault = FakeAnalytics::Fetch::Succeed;
    analytics->ints["ad_rewarded_minlevel"] = 6;
    Loader::OnRuntimeInitialize();
    // The limit of 1200 frames keeps a loader that does not finish from hanging the test; the
    // assertion after it then ends the test.
    for (int i = 0; i < 1200 && !Loader::IsCompleted(); ++i)
        Frames(1);
    ASSERT_TRUE(Loader::IsCompleted());
    EXPECT_TRUE(cap.Contains("[Ad] Check advertisement remote config"));
    EXPECT_EQ(Places().rewardedMinLevel, 6);
    // Counts exact matches by adding the comparison's 0 or 1. A count of 1 shows that the second
    // Initialize did not arrange a second check.
    int checks = 0;
    for (auto& e : cap.Entries())
        checks += e.message == "[Ad] Check advertisement remote config";
    EXPECT_EQ(checks, 1);
}

// Each row sends one remote text and follows it through the live record, the log and the stored
// file. A replaced record takes its missing fields from a new record's defaults; otherwise the
// current record stays, with at most its minimum levels updated.
TEST_F(AdTest, RemoteAdPlacesReplaceTheRecordAndAreSaved) {
    struct Case {
        const char* label;
        std::string text;
        bool isReplaced;
        bool areMinLevelsRead;
        bool isSaved;
    };
    const std::string accepted =
        R"({"adplaces":2,"rewardedMinLevel":4,"campaignStart":{"type":0,"name":"cs","active":[0,0,1]}})";
    // Texts shorter than 5 characters are not taken as a record: "{}" has 2, so the separate
    // minimum levels are read instead. Version 0 is long enough but leaves the places as they
    // were, though the record is still saved.
    const Case cases[] = {
        {"accepted record", accepted, true, false, true},
        {"version 0 ignored", R"({"adplaces":0,"rewardedMinLevel":4})", false, false, true},
        {"short text reads min levels", "{}", false, true, true},
        {"not JSON", "{not json at all", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string stored = Tavrik::PlayerPrefsEx::ObjectFilePath(Config::DataKey());
        // Dropping the loaded record and then deleting its file makes the next Places() call start
        // from the shipped asset, so no row inherits the previous one. std::filesystem::remove
        // just returns false when there is no file yet.
        UnloadConfigs();
        std::filesystem::remove(stored);
        Places().interstitialMinLevel = 3;
        // Index 9 marks the old record: still 9 afterwards means it was kept, 0 means a new one
        // took its place.
        Places().campaignStart.Index = 9;
        analytics->readKeys.clear();
        analytics->texts["adplaces"] = c.text;
        // Assigning the map leaves no key for the interstitial minimum, so that read falls back to
        // the default it is given, the current value 3.
        analytics->ints = {{"ad_banner_minlevel", 11}, {"ad_rewarded_minlevel", 12}};
        engine::Log::Capture cap;
        Ad::CheckRemoteConfig();

        EXPECT_EQ(cap.Contains("[Ad] Remote config -> adplaces received! " + c.text), c.text.size() >= 5);
        // One read for "adplaces" and one for each of the three minimum levels make four keys.
        const bool hasReadMinLevels = analytics->readKeys.size() == 4u;
        EXPECT_EQ(hasReadMinLevels, c.areMinLevelsRead);
        auto& p = Places();
        if (c.isReplaced) {
            EXPECT_EQ(p.adplaces, 2);
            EXPECT_EQ(p.rewardedMinLevel, 4);
            EXPECT_EQ(p.interstitialMinLevel, 0);  // missing from the text: a new record's default
            EXPECT_EQ(p.campaignStart.name, "cs");
            EXPECT_EQ(p.campaignStart.Index, 0);
            EXPECT_EQ(p.campaignEnd.name, "campaign_end");
        } else {
            EXPECT_EQ(p.adplaces, 0);
            EXPECT_EQ(p.campaignStart.Index, 9);
            EXPECT_EQ(p.interstitialMinLevel, 3);  // the current value is the default passed
            EXPECT_EQ(p.bannerMinLevel, c.areMinLevelsRead ? 11 : 5);
            EXPECT_EQ(p.rewardedMinLevel, c.areMinLevelsRead ? 12 : 0);
        }
        // Only the text that is not JSON may log an error, and it is also the one row in which
        // nothing is saved.
        EXPECT_EQ(cap.Count(engine::LogType::Error) > 0, !c.isSaved);

        // What the next start sees.
        const Infrastructure::Model::AdPlaces now = p;
        // Unloading makes the next Places() call read from storage. The comparison needs the copy
        // `now`, because `p` refers to the live record being unloaded.
        UnloadConfigs();
        if (c.isSaved) {
            // Comparing the JSON texts covers all serialized fields at once, without an equality
            // operator for the record.
            EXPECT_EQ(engine::ToJsonText(Places()), engine::ToJsonText(now));
        } else {
            EXPECT_EQ(Places().interstitialMinLevel, 3);  // the shipped asset's value
            EXPECT_FALSE(std::filesystem::exists(stored));
        }
    }
}

// Remote text reaches the log with its control characters shown as "?", so a remote record
// cannot forge log lines.
TEST_F(AdTest, RemoteTextReachesTheLogPrintable) {
    // Holds a line feed, a carriage return and an escape sequence, each of which could start or
    // hide a line in a plain log view.
    const std::string forged = "\n[Ad] Initialized with Ad provider: Forged\r\x1b[2J";
    // The doubled backslash puts the two characters \n into the JSON text, so the raw text has no
    // control character. The parser turns them into a real line break, so the danger first appears
    // in the place's name. Type 1 makes the ShowInterstitial call below a type mismatch, which
    // logs that name.
    const std::string record = R"({"adplaces":2,"campaignStart":{"type":1,"name":"cs)" +
                               std::string("\\n[Ad] forged place") + R"("}})";
    for (const std::string& text : {record, "{not json" + forged, R"({"adplaces":0})" + forged}) {
        SCOPED_TRACE(text);
        UnloadConfigs();
        analytics->texts["adplaces"] = text;
        engine::Log::Capture cap;
        Ad::CheckRemoteConfig();
        // A place whose remote name holds a line break, named in the type-mismatch error.
        Ad::ShowInterstitial(Places().campaignStart, nullptr);
        // An empty log would let the loop below succeed without checking a character.
        ASSERT_FALSE(cap.Entries().empty());
        // The cast to unsigned char matters where char is signed: bytes from 0x80 up would be
        // negative there and wrongly count as below 0x20.
        for (const auto& e : cap.Entries())
            for (char ch : e.message)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << e.message;
        EXPECT_TRUE(cap.Contains("[Ad] Remote config -> adplaces received! " + engine::Log::Printable(text)));
    }
    // The config was unloaded before each later text, and neither of those replaced the record.
    // The name seen here has thus been through storage with its line break intact.
    EXPECT_EQ(Places().campaignStart.name, "cs\n[Ad] forged place") << "the record itself is kept as sent";
}

// Runs each ad moment of the game in all three level modes and compares the place it picks, seen
// through the analytics report, with the table.
TEST_F(AdTest, GameFlowPicksThePlaceOfTheLevelMode) {
    using Mode = Pel::Info::Level::Mode;
    using Op = std::function<void(Ad::Callback)>;
    // The expected strings are the tail of a report line, type number and place name: "0
    // campaign_start" stands for "AdShowRequest 0 campaign_start". A null pointer means that no
    // request may be made.
    struct Case {
        const char* op;
        Op run;
        const char* campaign;
        const char* bonus;
        const char* challenge;
    };
    const Case cases[] = {
        {"start", [](Ad::Callback cb) { Pel::Ad::ShowLeveStart(std::move(cb)); }, "0 campaign_start",
         "1 bonus_start", "1 challenge_start"},
        {"end", [](const Ad::Callback&) { Pel::Ad::ShowLevelEnd(); }, "0 campaign_end", "0 bonus_end",
         "0 challenge_end"},
        {"losing", [](Ad::Callback cb) { Pel::Ad::ShowLevelLosing(std::move(cb)); }, "1 campaign_losing",
         "1 bonus_losing", "1 challenge_losing"},
        {"skip", [](Ad::Callback cb) { Pel::Ad::ShowLevelSkip(std::move(cb)); }, "1 campaign_skip", nullptr,
         "1 challenge_skip"},
        {"win claim", [](Ad::Callback cb) { Pel::Ad::ShowWinClaim(std::move(cb)); }, "1 campaign_win_claim",
         "1 bonus_win_claim", "1 challenge_win_claim"},
        {"lose claim", [](Ad::Callback cb) { Pel::Ad::ShowLoseClaim(std::move(cb)); },
         "1 campaign_lose_claim", "1 bonus_lose_claim", "1 challenge_lose_claim"},
    };
    Ad::Initialize(provider);
    // With true here, the campaign start's fixed answer of true could not be told apart from the
    // ad's own outcome.
    provider->closeWith = false;  // the ad was closed early / the reward not earned
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Campaign, Mode::Bonus, Mode::Challenging}) {
            const char* expected = mode == Mode::Campaign ? c.campaign
                                   : mode == Mode::Bonus  ? c.bonus
                                                          : c.challenge;
            SCOPED_TRACE(testing::Message() << c.op << " mode " << static_cast<int>(mode));
            // The mode is shared state that the Pel::Ad functions read when called, so it is set
            // before each run.
            Pel::PlayInfo::level.mode = mode;
            analytics->calls.clear();
            Answers a;
            c.run(a.Fn());
            EXPECT_EQ(AdReports(), expected
                                       ? std::vector<std::string>{std::string("AdShowRequest ") + expected}
                                       : std::vector<std::string>{});
            // The level end has no callback, and a Bonus level has no skip offer: nothing happens.
            if (std::string(c.op) == "end" || (std::string(c.op) == "skip" && mode == Mode::Bonus))
                EXPECT_TRUE(a.heard.empty());
            // The campaign start always goes on with true; everything else hears the outcome.
            else if (std::string(c.op) == "start" && mode == Mode::Campaign)
                EXPECT_EQ(a.heard, std::vector<bool>{true});
            else EXPECT_EQ(a.heard, std::vector<bool>{false});
        }
    }

    Pel::PlayInfo::level.mode = Mode::Bonus;
    // Addresses are compared, because the functions must return the configured place itself and
    // not a copy whose Index would advance separately.
    EXPECT_EQ(Pel::Ad::Places::LevelWinClaim(), &Places().bonusWinClaim);
    EXPECT_EQ(Pel::Ad::Places::LevelLoseClaim(), &Places().bonusLoseClaim);
    // A mode outside the three tested above has no place. Unlike the skip in a Bonus level, the
    // claim still answers, with false, so its caller is not left waiting.
    Pel::PlayInfo::level.mode = static_cast<Mode>(7);
    EXPECT_EQ(Pel::Ad::Places::LevelWinClaim(), nullptr);
    Answers a;
    Pel::Ad::ShowWinClaim(a.Fn());
    EXPECT_EQ(a.heard, std::vector<bool>{false});
}

}  // namespace
