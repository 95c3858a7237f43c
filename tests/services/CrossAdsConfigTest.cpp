// The cross-promotion list: filtering by the remote settings, and the start-up handler that
// takes the downloaded list and the remote settings.

#include <memory>
#include <string>
#include <vector>

#include "AnalyticsFakes.h"
#include "ServicesFixture.h"
#include "engine/core/Log.h"
#include "frame/Loader.h"
#include "services/Analytics.h"
#include "services/Config.h"
#include "services/CrossAdsConfig.h"
#include "services/testing/Reset.h"

namespace {

using Infrastructure::Analytics;
using Infrastructure::Loader;
using Ad = CrossAdsConfig::CrossAd;

// Fills only id, name and videoUrl; title, storeUrl and trackerUrl keep their defaults. Ids go in
// as given, even empty ones or ones with a comma, which the filter test below relies on.
CrossAdsConfig::CrossAdsList ListOf(const std::vector<std::string>& ids) {
    CrossAdsConfig::CrossAdsList list;
    for (auto& id : ids) {
        Ad ad;
        ad.id = id;
        ad.name = "Game " + id;
        ad.videoUrl = "https://cdn.example/v/" + id + ".mp4";
        list.videos.push_back(ad);
    }
    return list;
}

// Reduces entries to their ids in list order, so one comparison checks which entries are there,
// how many, and in what order.
std::vector<std::string> Ids(const std::vector<Ad>& ads) {
    std::vector<std::string> ids;
    ids.reserve(ads.size());
    for (auto& a : ads)
        ids.push_back(a.id);
    return ids;
}

// Runs the start-up handler against a fake analytics service. Tests put remote values in its maps
// before completion is raised, and look at readKeys afterwards to see which settings the handler
// asked for.
class CrossAdsConfigTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        analytics = std::make_shared<FakeAnalytics>();
        Analytics::Initialize(analytics);
    }
    void TearDown() override { ServicesTest::TearDown(); }

    // Registers the list download as start-up does, gives it `text` and raises completion.
    void CompleteStartup(const std::optional<std::string>& text) {
        // Registers a new download, which back() then picks up as the latest one. Tests that come
        // here repeatedly reset the loader first, so that each pass starts without the
        // registrations of the one before.
        CrossAdsConfig::RuntimeInitialize();
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_FALSE(Loader::DownloadTexts().empty());
        auto& entry = Loader::DownloadTexts().back();
        ASSERT_EQ(entry.name, "PelCroosAd");
        entry.text = text.value_or("");  // nothing received: empty
        // The text has to be in the entry before this, since the handler reads it when completion
        // is raised.
        Loader::OnLoadCompleted().Invoke();
    }

    // What a later run finds: the assets loaded again from the persisted records.
    void Restart() { UnloadConfigs(); }

    std::shared_ptr<FakeAnalytics> analytics;
};

TEST_F(CrossAdsConfigTest, EntriesAreAllowedByTheirIdInTheNames) {
    // In the first case "a,b" is found across the join of "alpha,beta" and "ph" inside "alpha",
    // while "Alpha" differs in case and "gamma" is absent. Results keep the order of this list,
    // not that of the names.
    CrossAdsConfig::SaveList(ListOf({"alpha", "beta", "a,b", "", "gamma", "Alpha", "ph"}));
    struct Case {
        std::string names;
        std::vector<std::string> allowed;
    } cases[] = {
        // The ids separated by a comma; any substring of that text passes too, even one that spans
        // the comma; the comparison is case-sensitive; an empty id always passes.
        {"alpha,beta", {"alpha", "beta", "a,b", "", "ph"}},
        {"", {""}},
        {"gamma", {"", "gamma"}},
    };
    for (const auto& c : cases) {
        Pel::Config::AdCross().names = c.names;
        EXPECT_EQ(Ids(CrossAdsConfig::GetList()), c.allowed) << "names \"" << c.names << "\"";
    }
}

// The warning belongs to a list with no entries at all, which is what a new fixture starts with. A
// list whose entries are all filtered out also gives an empty result, but without this warning.
TEST_F(CrossAdsConfigTest, AnEmptyListIsAWarningAndGivesNothing) {
    engine::Log::Capture cap;
    EXPECT_TRUE(CrossAdsConfig::GetList().empty());
    EXPECT_TRUE(cap.Contains("[PelCross] No cross ad video available to play!"));
    EXPECT_EQ(cap.Count(engine::LogType::Warning), 1);
}

TEST_F(CrossAdsConfigTest, StartupRegistersTheListDownloadWithAFreshQuery) {
    CrossAdsConfig::RuntimeInitialize();
    ASSERT_EQ(Loader::DownloadTexts().size(), 1u);
    const auto& d = Loader::DownloadTexts().front();
    EXPECT_EQ(d.name, "PelCroosAd");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The text after the question mark is not compared.
    EXPECT_EQ(d.url.rfind("https://ads.tavrik.example/ads/crossvideoads.txt?", 0), 0u) << d.url;
    EXPECT_EQ(Loader::OnLoadCompleted().Count(), 1u);
}

TEST_F(CrossAdsConfigTest, ADownloadedListReplacesThePersistedOne) {
    CrossAdsConfig::SaveList(ListOf({"old"}));
    // Two entries remain, not three: the download replaces the saved list instead of being merged
    // into it. The member extra matches no field and is skipped without rejecting the list.
    CompleteStartup(R"({"videos": [
        {"title": "T", "id": "one", "name": "One", "videoUrl": "https://cdn.example/one.mp4",
         "storeUrl": "https://store.example/one", "trackerUrl": "https://t.example/?a={adid}", "extra": 5},
        {"id": "two"}]})");
    const auto& videos = CrossAdsConfig::Instance().data.videos;
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].title, "T");
    EXPECT_EQ(videos[0].storeUrl, "https://store.example/one");
    EXPECT_EQ(videos[0].trackerUrl, "https://t.example/?a={adid}");
    EXPECT_EQ(videos[1].name, "");  // missing members are empty

    Restart();
    ASSERT_EQ(CrossAdsConfig::Instance().data.videos.size(), 2u);
    EXPECT_EQ(CrossAdsConfig::Instance().data.videos[1].id, "two");
}

TEST_F(CrossAdsConfigTest, ListsThatAreNotAcceptedLeaveThePreviousOne) {
    // Two kinds of rejection are told apart. Valid JSON that yields no videos is dropped silently,
    // while text that does not parse or holds a wrong type is logged as an exception.
    struct Case {
        const char* text;
        bool logged;
    } cases[] = {
        {R"({"videos": []})", false}, {R"({"other": 1})", false},
        {"not json at all", true},    {R"({"videos": [{"id": 3}]})", true},  // a member of the wrong kind
        {R"({"videos": "x"})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        pel::testing::ResetLoader();
        CrossAdsConfig::SaveList(ListOf({"kept"}));
        Pel::Config::AdCross().minLevel = 4;
        // No adcross record is set, so the handler falls back to the single values and minLevel
        // goes from 4 to 7. That change shows the handler carried on after refusing the list.
        analytics->ints["ad_cross_minlevel"] = 7;
        engine::Log::Capture cap;
        CompleteStartup(c.text);
        EXPECT_EQ(cap.Count(engine::LogType::Exception) > 0, c.logged);
        EXPECT_EQ(Ids(CrossAdsConfig::Instance().data.videos), std::vector<std::string>{"kept"});
        // The remote settings are still applied.
        EXPECT_EQ(Pel::Config::AdCross().minLevel, 7);
        Restart();
        EXPECT_EQ(Ids(CrossAdsConfig::Instance().data.videos), std::vector<std::string>{"kept"});
        EXPECT_EQ(Pel::Config::AdCross().minLevel, 7);
    }
}

// Empty text ends the handler before it gets to the remote settings, unlike a list that is
// refused. Had they been read, minLevel would be 9; it stays at 4, its value without this test
// setting it.
TEST_F(CrossAdsConfigTest, NoDownloadedTextTouchesNothing) {
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        pel::testing::ResetLoader();
        analytics->readKeys.clear();
        analytics->ints["ad_cross_minlevel"] = 9;
        CompleteStartup(text);
        EXPECT_TRUE(analytics->readKeys.empty());
        EXPECT_EQ(Pel::Config::AdCross().minLevel, 4);
    }
}

TEST_F(CrossAdsConfigTest, RemoteTextReachesTheLogPrintable) {
    // Opens with a line break followed by a copy of a real log prefix, so printed raw it would
    // look like an entry of its own.
    const std::string forged = "\n[PelCross] Remote config -> adcross received! forged\r\x07";
    // The first list is broken JSON and takes the text through the parse error; the second is
    // valid and leaves the remote record as the only carrier.
    for (const std::string& list :
         {std::string("{\"videos\": [") + forged, std::string(R"({"videos": [{"id": "a"}]})")}) {
        SCOPED_TRACE(list);
        pel::testing::ResetLoader();
        analytics->texts = {{"adcross", R"({"adcross": 2, "names": "a)" + forged + "\"}"}};
        engine::Log::Capture cap;
        CompleteStartup(list);
        ASSERT_TRUE(cap.Contains("[PelCross] Remote config -> adcross received! "));
        for (const auto& e : cap.Entries())
            for (char ch : e.message)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << e.message;
    }
}

TEST_F(CrossAdsConfigTest, RemoteSettings) {
    // Has to be non-empty: with an empty text the handler would stop before the remote settings.
    const std::string list = R"({"videos": [{"id": "a"}]})";
    struct Case {
        std::string adcross;  // the remote record ("" : none)
        Pel::Model::AdCross expected;
        bool readsSingleKeys;
    } cases[] = {
        // No record: the three single values, each defaulting to the current one.
        {"", {0, 6, 2, "a,b"}, true},
        {"{ }", {0, 6, 2, "a,b"}, true},  // shorter than 5 characters
        // A record with a version above 0 replaces the settings; an absent names is empty.
        {R"({"adcross": 2, "minLevel": 1, "interval": 5, "names": "x"})", {2, 1, 5, "x"}, false},
        {R"({"adcross": 1, "minLevel": 2})", {1, 2, 3, ""}, false},
        // Version 0, or a record that does not parse: the settings stay, single values unread.
        {R"({"adcross": 0, "minLevel": 1})", {0, 4, 3, "old"}, false},
        {R"({"adcross": "broken")", {0, 4, 3, "old"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adcross);
        pel::testing::ResetLoader();
        // These values differ from the single remote ones below (4 against 6, 3 against 2, "old"
        // against "a,b"), so the outcome shows which source was used.
        Pel::Config::AdCross() = {0, 4, 3, "old"};
        analytics->readKeys.clear();
        analytics->texts = {{"ad_cross_names", "a,b"}};
        if (!c.adcross.empty()) analytics->texts["adcross"] = c.adcross;
        analytics->ints = {{"ad_cross_minlevel", 6}, {"ad_cross_interval", 2}};
        engine::Log::Capture cap;
        CompleteStartup(list);
        EXPECT_TRUE(cap.Contains("[PelCross] Check cross remote config..."));
        // The length decides this message, not whether the record parses: "{ }" has 3 characters
        // and is not announced, while the broken record is announced and then ignored.
        EXPECT_EQ(cap.Contains("[PelCross] Remote config -> adcross received! "), c.adcross.size() >= 5);
        const auto& s = Pel::Config::AdCross();
        EXPECT_EQ(s.adcross, c.expected.adcross);
        EXPECT_EQ(s.minLevel, c.expected.minLevel);
        EXPECT_EQ(s.interval, c.expected.interval);
        EXPECT_EQ(s.names, c.expected.names);
        // Unchanged settings alone would not show that the single keys went unread, so the
        // requested keys are searched too. The minimum level key stands for all three.
        bool readSingle = std::find(analytics->readKeys.begin(), analytics->readKeys.end(),
                                    "ad_cross_minlevel") != analytics->readKeys.end();
        EXPECT_EQ(readSingle, c.readsSingleKeys);
        // Persisted with the game configuration.
        Restart();
        EXPECT_EQ(Pel::Config::AdCross().minLevel, c.expected.minLevel);
        EXPECT_EQ(Pel::Config::AdCross().names, c.expected.names);
    }
}

}  // namespace
