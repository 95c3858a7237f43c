// The game's reminders: MobileNotification (departures, sending) and LocalPush (which
// reminders, texts rotating, remote record).

#include <memory>

#include "AnalyticsFakes.h"
#include "ServicesFixture.h"
#include "engine/platform/Notifications.h"
#include "frame/Loader.h"
#include "services/LocalPush.h"
#include "services/MobileNotification.h"
#include "services/testing/Reset.h"

namespace {

using Infrastructure::LocalPush;
using Infrastructure::Model::Notifications;
using Tavrik::MobileNotification;

// Holds the one clock value that the notification service reads, and clears the services' static
// state both before and after a test, so neither a failed test nor another suite leaves pending
// notifications behind.
class NotificationTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        engine::Application::SetHeadless(true);
        ResetAll();
        // The lambda reads the member at call time, so a fire time can be checked exactly as now
        // plus the delay, with no tolerance.
        engine::Notifications::SetClock([this] { return now; });
        MobileNotification::Initialize();
        Frames(1);  // the component's first frame registers the channel
    }
    void TearDown() override {
        ResetAll();
        engine::Application::SetHeadless(false);
        ServicesTest::TearDown();
    }
    static void ResetAll() { pel::testing::ResetServicesState(); }

    // LocalPush as the game installs it, up to the loader's completion.
    static void CompleteLoading() {
        // Raising the completion event by hand spares the tests a run of the real loader. Config
        // items and a fake analytics source have to be in place before this call if they are to
        // count at completion.
        LocalPush::Install();
        Infrastructure::Loader::OnLoadCompleted().Invoke();
    }
    static void Leave() { engine::Engine::Instance().NotifyPause(true); }
    static void Return() { engine::Engine::Instance().NotifyPause(false); }

    static Notifications::Item Item(int delay, std::vector<std::string> texts) {
        Notifications::Item item;
        item.delaySeconds = delay;
        item.texts = std::move(texts);
        return item;
    }
    // Replaces the whole item list of the shared config in memory. A test calls it before leaving,
    // since the departure is what turns the items into notifications.
    static void Configure(std::vector<Notifications::Item> items) {
        Infrastructure::Config::Notifications().items = std::move(items);
    }
    // "title|message" of every notification sent so far.
    static std::vector<std::string> SentTexts() {
        std::vector<std::string> out;
        // Sent() is a history: entries stay in it after a return has cancelled them, while
        // Scheduled() shows only what is still pending. Title and text are joined with the same
        // bar that the configured texts use, so both can be compared directly.
        for (const auto& n : engine::Notifications::Sent())
            out.push_back(n.notification.title + "|" + n.notification.text);
        return out;
    }

    int64_t now = 1'800'000'000;
};

TEST_F(NotificationTest, FirstFrameRegistersTheApplicationChannelAndCancelsOldNotifications) {
    const engine::NotificationChannel* c =
        engine::Notifications::GetChannel(engine::Application::identifier());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, engine::Application::productName());
    EXPECT_EQ(c->description, "Generic notifications");
    EXPECT_EQ(c->importance, engine::NotificationImportance::High);
    EXPECT_FALSE(c->canShowBadge || c->enableLights || c->enableVibration || c->canBypassDnd);
    EXPECT_TRUE(c->vibrationPattern.empty());

    // A second run: what was pending from the last one is cancelled on the first frame.
    MobileNotification::SendNotification(100, "a|b", "app_icon");
    // Makes sure that something is pending; without it the empty list at the end would prove
    // nothing.
    ASSERT_EQ(engine::Notifications::Scheduled().size(), 1u);
    pel::testing::ResetMobileNotification();
    MobileNotification::Initialize();
    MobileNotification::Initialize();  // one component only
    Frames(1);
    EXPECT_TRUE(engine::Notifications::Scheduled().empty());
    EXPECT_NE(MobileNotification::instance(), nullptr);
}

TEST_F(NotificationTest, EachDepartureSchedulesOnceAndReturningCancels) {
    Configure({Item(86400, {"Come back|The road waits"}), Item(259200, {"Missed you|Ride again"})});
    CompleteLoading();
    Leave();
    Leave();                                              // no resume in between
    MobileNotification::instance()->OnApplicationQuit();  // quitting right after leaving
    // Two items, one notification each: the second pause and the quit add nothing, because the
    // departure has already been scheduled.
    ASSERT_EQ(engine::Notifications::Scheduled().size(), 2u);
    EXPECT_EQ(engine::Notifications::Scheduled()[0].notification.fireTime, now + 86400);
    EXPECT_EQ(engine::Notifications::Scheduled()[1].notification.fireTime, now + 259200);
    EXPECT_EQ(engine::Notifications::Scheduled()[0].notification.largeIcon, "app_icon");
    EXPECT_EQ(engine::Notifications::Scheduled()[0].channelId, engine::Application::identifier());
    // The flag stays set from a departure until the return. It is what tells a later pause or quit
    // that the work is done, and the return has to clear it or the next departure would schedule
    // nothing.
    EXPECT_TRUE(MobileNotification::localPushScheduled);

    Return();
    EXPECT_TRUE(engine::Notifications::Scheduled().empty());
    EXPECT_FALSE(MobileNotification::localPushScheduled);
    Leave();
    EXPECT_EQ(engine::Notifications::Scheduled().size(), 2u);
    Return();
    // No pause came first this time, so the quit itself counts as the departure and schedules both
    // items.
    MobileNotification::instance()->OnApplicationQuit();  // quitting from the foreground
    EXPECT_EQ(engine::Notifications::Scheduled().size(), 2u);
    // Three departures took effect (pause, pause, quit) with two items each, which gives 6; the
    // cancelled ones still count here.
    EXPECT_EQ(engine::Notifications::Sent().size(), 6u);
}

TEST_F(NotificationTest, TextsRotateAcrossDeparturesAndTheCounterAdvancesEvenWhenNothingIsSent) {
    // Four kinds of item: three texts to rotate, no texts, a text without a message, and a delay
    // below the minimum of ten. Only the first kind produces notifications.
    Configure(
        {Item(100, {"A|1", "B|2", "C|3"}), Item(100, {}), Item(100, {"Title|"}), Item(9, {"Short|delay"})});
    CompleteLoading();
    engine::Log::Capture cap;
    for (int i = 0; i < 4; ++i) {
        Leave();
        Return();
    }
    // The counter runs 0, 1, 2, 3 over the four departures and picks the text at counter modulo 3,
    // so the fourth departure is back at index 0.
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"A|1", "B|2", "C|3", "A|1"}));
    // The stored counter is not wrapped to the number of texts: it is 4 here, not 1.
    EXPECT_EQ(engine::Prefs::GetInt("LocalPush.Notif.0.Index"), 4);
    EXPECT_FALSE(engine::Prefs::HasKey("LocalPush.Notif.1.Index"));  // no texts: skipped
    // This item's text is refused for lack of a message, yet its counter moves on as if it had
    // been sent.
    EXPECT_EQ(engine::Prefs::GetInt("LocalPush.Notif.2.Index"), 4);
    EXPECT_EQ(engine::Prefs::GetInt("LocalPush.Notif.3.Index"), 4);
    EXPECT_TRUE(cap.Contains("[LocalPush] Scheduled notification delay 100 > B|2"));
    // The log entry is written for the chosen text even though a delay of 9 is then refused, so
    // this line in a log does not prove that a notification went out.
    EXPECT_TRUE(cap.Contains("[LocalPush] Scheduled notification delay 9 > Short|delay"));
}

TEST_F(NotificationTest, ACounterStoredOutOfRangeStillPicksAText) {
    Configure({Item(100, {"A|1", "B|2"})});
    CompleteLoading();
    // In C++ -3 % 2 is -1, which is no valid index. The pick has to land inside the list all the
    // same, here on index 1, "B|2".
    engine::Prefs::SetInt(LocalPush::CounterKey(0), -3);
    Leave();
    // The return is needed, or the second departure would count as already scheduled and pick no
    // text.
    Return();
    // 2147483647 is odd, so with two texts it also picks index 1. Adding one to it would overflow
    // a signed int, so the counter starts again at 0.
    engine::Prefs::SetInt(LocalPush::CounterKey(0), std::numeric_limits<int>::max());
    Leave();
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"B|2", "B|2"}));
    EXPECT_EQ(engine::Prefs::GetInt(LocalPush::CounterKey(0)), 0);
}

TEST_F(NotificationTest, NothingIsScheduledBeforeLoadingCompletesOrWithTheShippedRecord) {
    Leave();  // before completion: no scheduling step is subscribed
    Return();
    EXPECT_TRUE(engine::Notifications::Sent().empty());

    // Empties the list explicitly, so this half covers a finished loading with no items, as
    // against the first half where loading never finished.
    Configure({});
    CompleteLoading();
    Leave();
    EXPECT_TRUE(engine::Notifications::Sent().empty());
}

TEST_F(NotificationTest, TextFormNeedsATitleAndAMessageAndTheDelayAtLeastTen) {
    struct Case {
        int delay;
        const char* text;
        const char* sent;  // "" when nothing is sent
    };
    // The rows sit on both sides of each limit: 10 is accepted and 9 is not, an empty title or
    // message stops the sending, and a third part after a second bar is dropped.
    const Case cases[] = {
        {10, "Title|Message", "Title|Message"},
        {9, "Title|Message", ""},
        {-5, "Title|Message", ""},
        {10, "T|M|extra", "T|M"},
        {10, "|Message", ""},
        {10, "Title|", ""},
        {10, "Title only", ""},
        {10, "", ""},
        {10, "|", ""},
    };
    for (const Case& c : cases) {
        // The history grows from row to row, so it is cleared to compare each row with its own
        // result alone.
        engine::Notifications::ClearSent();
        MobileNotification::SendNotification(c.delay, c.text, "app_icon");
        std::vector<std::string> expected;
        // An empty string in the table leaves the expected list empty, which means that nothing
        // may be sent.
        if (*c.sent) expected.push_back(c.sent);
        EXPECT_EQ(SentTexts(), expected) << c.delay << " " << c.text;
    }
}

TEST_F(NotificationTest, TestCommandNeedsMoreThanNineSeconds) {
    engine::Log::Capture cap;
    MobileNotification::TestNotif(9);
    // The limit matches the one for ordinary sending: 9 is refused with this log entry and 10 goes
    // through.
    EXPECT_TRUE(cap.Contains("Delay must be greater that 10 !"));
    EXPECT_TRUE(engine::Notifications::Sent().empty());
    MobileNotification::TestNotif(10);
    ASSERT_EQ(engine::Notifications::Sent().size(), 1u);
    const auto& n = engine::Notifications::Sent()[0].notification;
    EXPECT_EQ(n.text, "This is a test!");
    EXPECT_EQ(n.largeIcon, "app_icon");
    EXPECT_EQ(n.fireTime, now + 10);
}

TEST_F(NotificationTest, RemoteRecordReplacesTheConfiguredOneOnlyWithAVersion) {
    struct Case {
        const char* remote;
        std::vector<std::string> sent;  // on the first departure
        const char* logged;             // "" when nothing particular
    };
    // A version above 0 puts the remote record in place of the local one, and version 0 leaves the
    // local one alone. Broken JSON and a field of the wrong kind both reject the remote record as
    // a whole, so no half-read items are mixed in.
    const Case cases[] = {
        {R"({"notifications":2,"items":[{"delaySeconds":600,"texts":["Remote|Hello"]}]})",
         {"Remote|Hello"},
         "[LocalPush] Remote config -> notifications received! {\"notifications\":2"},
        {R"({"notifications":0,"items":[{"delaySeconds":600,"texts":["Remote|Hello"]}]})",
         {"Local|Text"},
         ""},
        {R"({"items": nope)", {"Local|Text"}, "the remote notifications record is not valid"},
        {R"({"notifications":3,"items":[{"delaySeconds":"soon","texts":["Remote|Hello"]}]})",
         {"Local|Text"},
         "the remote notifications record is not valid"},
        {"{ }", {"Local|Text"}, ""},  // shorter than 5: nothing was sent
    };
    for (const Case& c : cases) {
        // The services keep static state, so each row starts from a full reset and then repeats
        // the fixture's set-up steps.
        ResetAll();
        MobileNotification::Initialize();
        Frames(1);
        Configure({Item(100, {"Local|Text"})});
        auto analytics = std::make_shared<FakeAnalytics>();
        analytics->texts["notifications"] = c.remote;
        // The remote text is read while loading completes, so the fake must be installed before
        // CompleteLoading.
        Infrastructure::Analytics::Initialize(analytics);
        engine::Log::Capture cap;
        CompleteLoading();
        EXPECT_TRUE(cap.Contains("[LocalPush] Initialized Notifications.")) << c.remote;
        if (*c.logged) {
            EXPECT_TRUE(cap.Contains(c.logged)) << c.remote;
        }
        Leave();
        EXPECT_EQ(SentTexts(), c.sent) << c.remote;
        // The replacement lasts for the run only: nothing stored it.
        UnloadConfigs();
        // After the configs are unloaded the record is read afresh, and its version is 0 again
        // even after the row that applied version 2.
        EXPECT_EQ(Infrastructure::Config::Notifications().notifications, 0) << c.remote;
    }
}

TEST_F(NotificationTest, CompletionRunningTwiceDoesNotScheduleTwice) {
    Configure({Item(100, {"A|1"})});
    CompleteLoading();
    // Calls the completion handler directly a second time, after the event has already run it. A
    // second subscription to the departure would show up as two sent notifications.
    LocalPush::OnLoadCompleted();
    Leave();
    EXPECT_EQ(engine::Notifications::Sent().size(), 1u);
}

}  // namespace
