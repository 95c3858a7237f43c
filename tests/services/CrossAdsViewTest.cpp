// The cross-promotion view: the level gate, the rotation through cached videos, retries, and the
// tap that pings the tracker and opens the store.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnalyticsFakes.h"
#include "ServicesFixture.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "engine/web/WebRequest.h"
#include "frame/Loader.h"
#include "services/Ad.h"
#include "services/Analytics.h"
#include "services/CrossAdsConfig.h"
#include "services/PelCrossAdCache.h"
#include "services/Profile.h"
#include "services/UiPelVideo.h"
#include "services/testing/Reset.h"

namespace {

using Infrastructure::Analytics;

// Fullscreen ads fail at once, inside the call, by running onFailed; the other callback is not
// used. Showing a banner does nothing, and hides tells whether the view asked for the banner to be
// removed.
class FakeAdProvider : public Infrastructure::Ad::IProvider {
public:
    int hides = 0;
    void ShowInterstitial(std::function<void(bool)>, std::function<void()> onFailed) override { onFailed(); }
    void ShowRewarded(std::function<void(bool)>, std::function<void()> onFailed) override { onFailed(); }
    void ShowBanner(std::function<void()>) override {}
    void HideBanner() override { ++hides; }
};

// A 1 s, 10 fps clip made with the ffmpeg command-line tool; empty when it is missing.
const std::string& ClipBytes() {
    // Built by the first caller and kept for the whole process, so ffmpeg runs at most once. A
    // failed command or an unreadable file gives an empty string, which is remembered as well.
    static const std::string bytes = [] {
        // The process id keeps test processes running at the same time from writing the same file.
        std::string out = std::filesystem::temp_directory_path().string() + "/pel_cross_clip_" +
                          std::to_string(::getpid()) + ".mp4";
        std::string cmd =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc=size=32x24:rate=10:d=1 -pix_fmt yuv420p \"" +
            out + "\" >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return std::string();
        std::string data = engine::Files::ReadAllText(out).value_or("");
        std::filesystem::remove(out);
        return data;
    }();
    return bytes;
}

// Drives the real view prefab frame by frame. SetEntries prepares what the view will find: entries
// and names go into the configuration, clips into the cache files that belong to the video
// addresses. The rotation position is kept in Prefs, so it outlives a single view.
class CrossAdsViewTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        analytics = std::make_shared<FakeAnalytics>();
        Analytics::Initialize(analytics);
        ads = std::make_shared<FakeAdProvider>();
        Infrastructure::Ad::Initialize(ads);
        // Has to follow the two Initialize calls; run earlier, it would leave in place what they
        // register with the loader.
        pel::testing::ResetLoader();  // without the adapters' start-up actions and handler
        engine::Application::SetHeadless(true);
        engine::Application::ClearOpenedUrls();
        // adId is static, so a value from an earlier test would otherwise still be there.
        UiCrossAds::adId.clear();
        UiCrossAds::SetAdvertisingIdRequest({});
        // With minLevel 4 and interval 3 the first levels to show a video are 6, 9 and 12, which
        // is why the playback tests use 6 and 9.
        Pel::Config::AdCross() = {0, 4, 3, ""};
        // SetEntries writes its clips straight into this folder, so it must exist first.
        ASSERT_TRUE(engine::Files::CreateDirectories(CrossAdCache::CacheFolder()));
    }
    void TearDown() override {
        // Requests still running are dropped while the rest of the fixture is up.
        engine::WebRequest::AbortAll();
        UiCrossAds::SetAdvertisingIdRequest({});
        engine::Application::ClearOpenedUrls();
        ServicesTest::TearDown();
    }

    // Entries "<id>" named "Game <id>", videos at https://cdn.example/<id>.mp4, all allowed;
    // `cached` ones get the test clip (or `bytes`) in the cache.
    void SetEntries(const std::vector<std::string>& ids, const std::vector<std::string>& cached,
                    const std::string& bytes = ClipBytes()) {
        // Each call replaces the saved list and the names but leaves files cached by earlier calls
        // in place.
        CrossAdsConfig::CrossAdsList list;
        for (auto& id : ids) {
            CrossAdsConfig::CrossAd ad;
            ad.id = id;
            ad.name = "Game " + id;
            ad.videoUrl = "https://cdn.example/" + id + ".mp4";
            ad.storeUrl = "https://store.example/" + id;
            // The port is on the local machine and closed, so the request ends without a reply and
            // without using the network outside.
            ad.trackerUrl = "http://127.0.0.1:1/track?adid={adid}&pub={pub}";
            list.videos.push_back(ad);
        }
        CrossAdsConfig::SaveList(list);
        // Joins the ids with commas, so "a" and "b" give "a,b". The filter accepts substrings of
        // this text, so every id listed here passes.
        std::string names;
        for (auto& id : ids)
            names += (names.empty() ? "" : ",") + id;
        Pel::Config::AdCross().names = names;
        for (auto& id : cached)
            ASSERT_TRUE(engine::Files::WriteAllTextAtomic(
                CrossAdCache::UrlToFilename("https://cdn.example/" + id + ".mp4"), bytes));
    }

    // The shipped view, instantiated.
    UiCrossAds* MakeView() {
        // The fatal ASSERT macros need a function returning void, so failures are recorded with
        // EXPECT and null is returned. Callers wrap the call in ASSERT_TRUE to stop there.
        auto* prefab = engine::Resources::Load<engine::Object>("Prefabs/UiCrossAds");
        EXPECT_NE(prefab, nullptr);
        if (!prefab) return nullptr;
        view = engine::Instantiate(prefab)->GetComponent<UiCrossAds>();
        EXPECT_NE(view, nullptr);
        return view;
    }
    engine::Object* Target() const { return view->targetObject.Get(); }
    bool TargetShown() const { return Target() && Target()->activeSelf(); }
    // The marker sets a missing text component apart from an empty text.
    std::string Shown() const { return view->targetText ? view->targetText->text : "<no text>"; }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(analytics->calls.begin(), analytics->calls.end(), call));
    }
    // The saved position counts picks and is not wrapped at the list length, so it can be larger
    // than the number of entries.
    static int Index() { return engine::Prefs::GetInt("UiPelVideo.Index", 0); }
    // Uses 60 frames for a second, so 1.05 s is 63 frames. Rounding to the nearest keeps a product
    // that lands just under a whole number from losing a frame.
    static void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 60))); }

    std::shared_ptr<FakeAnalytics> analytics;
    std::shared_ptr<FakeAdProvider> ads;
    UiCrossAds* view = nullptr;
};

TEST(CrossAdsViewRules, LevelsThatShowAVideo) {
    // Levels qualify as multiples of the interval that are not below minLevel: 3 is a multiple of
    // 3 but lies under 4, so 6 comes first. An interval of 0 shows nothing at any tested level
    // instead of being used as a divisor.
    Pel::Model::AdCross settings{0, 4, 3, ""};
    std::vector<int> shown;
    for (int level = 1; level <= 13; ++level)
        if (UiCrossAds::ShowsAtLevel(level, settings)) shown.push_back(level);
    EXPECT_EQ(shown, (std::vector<int>{6, 9, 12}));
    settings.interval = 0;
    for (int level = 1; level <= 13; ++level)
        EXPECT_FALSE(UiCrossAds::ShowsAtLevel(level, settings));
    settings = {0, 0, 1, ""};
    EXPECT_TRUE(UiCrossAds::ShowsAtLevel(1, settings));
}

TEST(CrossAdsViewRules, TrackerUrls) {
    // The advertising id is percent-encoded before it goes in, so it cannot add parameters or a
    // fragment: "x&y=1#z" becomes x%26y%3D1%23z. An empty id leaves an empty parameter value.
    struct Case {
        const char* tracker;
        const char* adid;
        const char* expected;
    } cases[] = {
        {"https://t.example/click?id=42", "abc", "https://t.example/click?id=42"},  // unchanged
        {"https://t.example/c?a={adid}&p={pub}&b={adid}", "ab-12",
         "https://t.example/c?a=ab-12&p=pel&b=ab-12"},
        {"https://t.example/c?a={adid}", "", "https://t.example/c?a="},
        {"https://t.example/c?a={adid}", "x&y=1#z", "https://t.example/c?a=x%26y%3D1%23z"},
        {"https://t.example/c?a={adid}", "{pub}", "https://t.example/c?a=%7Bpub%7D"},  // no second pass
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCrossAds::BuildTrackerUrl(c.tracker, c.adid, "pel"), c.expected);
}

TEST_F(CrossAdsViewTest, NoVideoAtOtherLevels) {
    // The entry is listed, allowed and cached, so only the level holds the video back; 4 reaches
    // minLevel but is not a multiple of 3. Nothing is played, so the test also runs without
    // ffmpeg.
    SetEntries({"a"}, {"a"});
    for (int level : {4, 5, 7}) {
        SCOPED_TRACE(level);
        Infrastructure::Profile::SetLevel(level);
        ASSERT_TRUE(MakeView());
        Seconds(3);
        EXPECT_FALSE(TargetShown());
        EXPECT_FALSE(view->videoPlayer->isPrepared());
        EXPECT_EQ(Index(), 0);
        EXPECT_EQ(ads->hides, 0);
        // Removes this pass's view so that it does not run beside the next one.
        engine::Destroy(view->gameObject());
    }
}

TEST_F(CrossAdsViewTest, PlaysTheCachedVideosInTurn) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    SetEntries({"a", "b"}, {"a", "b"});
    Infrastructure::Profile::SetLevel(6);
    engine::Log::Capture cap;
    ASSERT_TRUE(MakeView());
    Frames(1);  // first frame: the video starts; it is shown once prepared
    EXPECT_EQ(ads->hides, 1);
    // The position moves on when an entry is picked, before its video is ready. An entry that then
    // fails is therefore not the next one picked, unless it is the only one.
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(view->currentCross.id, "a");
    EXPECT_EQ(Shown(), "Game a");
    EXPECT_TRUE(cap.Contains("[PelCrossAd] Loading cross video from https://cdn.example/a.mp4 via " +
                             CrossAdCache::UrlToFilename("https://cdn.example/a.mp4")));
    Frames(1);
    EXPECT_TRUE(TargetShown());
    EXPECT_TRUE(cap.Contains("[PelCrossAd] Cross Video Prepare Completed Game a"));
    // The event carries the entry's name in lower case without the space, so "Game a" is sent as
    // gamea. It is sent when the video is shown, not when it is picked.
    EXPECT_EQ(Count("LogEvent croosad show gamea"), 1);
    ASSERT_TRUE(view->targetMaterial);
    EXPECT_EQ(view->targetMaterial->mainTexture, view->videoPlayer->texture());
    auto* image = view->targetGraphic.Get();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->material, view->targetMaterial);
    EXPECT_EQ(image->mainTexture(), view->videoPlayer->texture().get()) << "the visual draws the video";

    // At its end the next entry plays; after the last, the first again.
    Seconds(1.05);
    EXPECT_EQ(view->currentCross.id, "b");
    EXPECT_EQ(Shown(), "Game b");
    EXPECT_EQ(Count("LogEvent croosad show gameb"), 1);
    // These 63 frames cover the 60 of the clip and the one that prepares the next video, with two
    // to spare.
    Seconds(1.05);
    EXPECT_EQ(view->currentCross.id, "a");
    EXPECT_EQ(Count("LogEvent croosad show gamea"), 2);
    // Three picks from two entries: a, b, a. The number runs on to 3.
    EXPECT_EQ(Index(), 3);
    EXPECT_TRUE(TargetShown());

    // The position carries over to the next run's view.
    engine::Destroy(view->gameObject());
    Frames(1);
    ASSERT_TRUE(MakeView());
    Frames(2);
    // The saved 3 selects index 3 mod 2 = 1, which is "b"; a view that began from 0 would show
    // "a".
    EXPECT_EQ(view->currentCross.id, "b");
}

TEST_F(CrossAdsViewTest, OneEntryReplaysAndShowsEachTime) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    SetEntries({"a"}, {"a"});
    Infrastructure::Profile::SetLevel(9);
    ASSERT_TRUE(MakeView());
    // That is 150 frames. At 61 frames a pass the clip is shown at about frames 2, 63 and 124, and
    // a fourth showing would come at 185.
    Seconds(2.5);  // each pass: one frame to prepare, 60 to play
    EXPECT_EQ(Count("LogEvent croosad show gamea"), 3);
    EXPECT_TRUE(TargetShown());
}

TEST_F(CrossAdsViewTest, EntriesNotCachedAreSkippedAfterASecond) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    SetEntries({"a", "b"}, {"b"});
    Infrastructure::Profile::SetLevel(6);
    ASSERT_TRUE(MakeView());
    Frames(1);
    // An entry without a cached file still uses up a position: "a" is picked on the first frame,
    // but there is nothing to prepare.
    EXPECT_EQ(Index(), 1);
    EXPECT_FALSE(view->videoPlayer->isPrepared());
    // These 54 frames stay within the second's wait; the 12 that follow go past it and the view
    // turns to "b".
    Seconds(0.9);
    EXPECT_EQ(Index(), 1);
    Seconds(0.2);
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(view->currentCross.id, "b");
    EXPECT_TRUE(view->videoPlayer->isPlaying());
}

TEST_F(CrossAdsViewTest, WithNothingAllowedTheViewTriesEvery5Seconds) {
    SetEntries({"a"}, {"a"});
    Pel::Config::AdCross().names = "other";
    Infrastructure::Profile::SetLevel(6);
    engine::Log::Capture cap;
    ASSERT_TRUE(MakeView());
    // Long enough for the first try and those at about 5 and 10 seconds. None finds an allowed
    // entry, so the position stays where it was.
    Seconds(11);
    int tries = 0;
    for (auto& e : cap.Entries())
        tries += e.message == "[PelCross] No cross ad video available to play!";
    EXPECT_EQ(tries, 0) << "the list is not empty, only filtered";
    EXPECT_EQ(Index(), 0);
    // Once the names allow the entry, the next try plays it.
    Pel::Config::AdCross().names = "a";
    // Only the rest needs a playable clip, so the part above is checked even without ffmpeg.
    if (ClipBytes().empty()) return;
    // Reaches 16 s in all. The try at about 15 s starts the clip, and its first pass is not over
    // yet, so the position is still 1.
    Seconds(5);
    EXPECT_EQ(Index(), 1);
    EXPECT_TRUE(TargetShown());
}

TEST_F(CrossAdsViewTest, AVideoThatDoesNotPlayIsSkipped) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    // Called for its effect on the cache: it writes the unplayable file for "bad". The next call
    // lists both entries but writes only "good", so that file stays.
    SetEntries({"bad"}, {"bad"}, "not a video");
    SetEntries({"bad", "good"}, {"good"});
    engine::Log::Capture cap;
    Infrastructure::Profile::SetLevel(6);
    ASSERT_TRUE(MakeView());
    Frames(2);
    EXPECT_FALSE(TargetShown());
    EXPECT_TRUE(cap.Contains("VideoPlayer: "));
    // A failure in the player is followed by the 5 s wait, not the one second given to an entry
    // without a cached file. The position has already moved, so the next try picks "good".
    Seconds(5.1);
    EXPECT_EQ(view->currentCross.id, "good");
    EXPECT_TRUE(TargetShown());
}

TEST_F(CrossAdsViewTest, ATapPingsTheTrackerThenOpensTheStore) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    // Answers through the main thread's queue, so the id arrives in a later frame and not inside
    // the call. The lambda copies done because the reference may be gone by the time it runs.
    UiCrossAds::SetAdvertisingIdRequest([](const std::function<void(std::string)>& done) {
        engine::MainThread::Post([done] { done("ad-123"); });
    });
    SetEntries({"a"}, {"a"});
    Infrastructure::Profile::SetLevel(6);
    ASSERT_TRUE(MakeView());
    Frames(2);
    EXPECT_EQ(UiCrossAds::adId, "ad-123");
    ASSERT_TRUE(TargetShown());
    engine::Log::Capture cap;
    auto* button = view->targetButton.Get();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->onClick.Count(), 1u) << "the entry's handler replaces any other";
    button->onClick.Invoke();
    EXPECT_EQ(Count("LogEvent croosad click gamea"), 1);
    // Half a second after the tap the click event is logged but the store is still closed, because
    // the tracker goes first.
    Seconds(0.5);
    EXPECT_TRUE(engine::Application::OpenedUrls().empty());
    // The tracker (a closed port here) has answered by the time the store opens.
    for (int i = 0; i < 120 && engine::Application::OpenedUrls().empty(); ++i) {
        Frames(1);
        // Frames run faster than real time, so without this pause all 120 could pass before the
        // request ends. The limit keeps the test from hanging when no store is opened.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // True stands for a request that was made and came to its end, not for a reply: this
    // connection is refused.
    EXPECT_TRUE(cap.Contains("[PelCrossAd] Call tracker url finished: True"));
    EXPECT_EQ(engine::Application::OpenedUrls(), std::vector<std::string>{"https://store.example/a"});
}

TEST_F(CrossAdsViewTest, OnlyWebAddressesAreCalledAndOpened) {
    if (ClipBytes().empty()) GTEST_SKIP() << "the ffmpeg command-line tool is not available";
    SetEntries({"a"}, {"a"});
    // This is a copy, so the edits below reach the view only through SaveList. Everything but the
    // two addresses stays valid, so the video plays and the button can be tapped.
    auto list = CrossAdsConfig::Instance().data;
    list.videos[0].trackerUrl = "file:///etc/passwd";
    list.videos[0].storeUrl = "javascript:alert(1)";
    CrossAdsConfig::SaveList(list);
    Infrastructure::Profile::SetLevel(6);
    ASSERT_TRUE(MakeView());
    Frames(2);
    engine::Log::Capture cap;
    view->targetButton->onClick.Invoke();
    // The store opens some time after a tap, so a check made at once would find no opened address
    // whatever the view did.
    Seconds(1.5);
    EXPECT_TRUE(cap.Contains("[PelCrossAd] Call tracker url finished: False"));
    EXPECT_TRUE(engine::Application::OpenedUrls().empty());
    EXPECT_EQ(engine::WebRequest::ActiveCount(), 0u);
}

}  // namespace
