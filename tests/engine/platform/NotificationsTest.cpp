/*
 * Tests of the static Notifications service, from registering channels to what the next start
 * finds on disk. Every test gets a new temporary data folder and a clock that reads the fixture's
 * own time, so time passes only when a test adds to it. NewRun stands for a restart: it clears the
 * service's memory but leaves the folder, so pending notifications seen after it were read back
 * from the file. The service's state is static, which is why it is reset around each test.
 */
#include "engine/platform/Notifications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/testing/Reset.h"

namespace engine {
namespace {

// The desktop service with its own data folder and a clock the test moves.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/pel_notif_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Application::SetDataDir(dir);
        Application::SetHeadless(false);
        NewRun();
    }
    void TearDown() override {
        pel::testing::ResetPlatformState();
        Application::SetDataDir("");
        Application::SetHeadless(false);
        std::filesystem::remove_all(dir);
    }
    // What the next start of the game sees: nothing in memory, the file on disk.
    void NewRun() {
        pel::testing::ResetPlatformState();
        // Set again after each reset. The lambda reads the time at each call, so moving it forward
        // takes effect at once, and it holds the fixture's address, so it must not be called once
        // the fixture is gone.
        Notifications::SetClock([this] { return now; });
    }
    static NotificationChannel Channel(std::string id = "com.tavrik.pel") {
        NotificationChannel c;
        c.id = std::move(id);
        c.name = "Pel";
        c.importance = NotificationImportance::High;
        return c;
    }
    int32_t Send(std::string title, int64_t delay, const std::string& channel = "com.tavrik.pel") {
        Notification n;
        n.title = std::move(title);
        n.text = "message";
        n.largeIcon = "app_icon";
        // A negative delay gives a fire time in the past. The value returned is a positive id when
        // the notification is accepted and 0 when it is refused.
        n.fireTime = now + delay;
        return Notifications::SendNotification(n, channel);
    }
    static std::vector<std::string> Titles(const std::vector<ScheduledNotification>& list) {
        std::vector<std::string> out;
        out.reserve(list.size());
        for (const auto& n : list)
            out.push_back(n.notification.title);
        return out;
    }

    std::string dir;
    int64_t now = 1'800'000'000;
};

TEST_F(NotificationsTest, PendingNotificationsSurviveTheRunAndShowWhenDueAtTheNextStart) {
    ASSERT_TRUE(Notifications::RegisterChannel(Channel()));
    EXPECT_GT(Send("soon", 100), 0);
    EXPECT_GT(Send("later", 1000), 0);
    const std::string file = Notifications::FilePath();
    EXPECT_EQ(file, Files::Combine(Application::persistentDataPath(), "notifications.json"));
    EXPECT_TRUE(Files::Exists(file));

    NewRun();
    now += 500;
    // The capture opens before the first query because the queries, not NewRun, bring the file in
    // and show what came due. At 500 past the start, the one due at 100 is late and the one due at
    // 1000 still waits.
    Log::Capture cap;
    EXPECT_EQ(Titles(Notifications::Scheduled()), std::vector<std::string>{"later"});
    EXPECT_EQ(Titles(Notifications::Displayed()), std::vector<std::string>{"soon"});
    EXPECT_TRUE(cap.Contains("Notifications: shown \"soon\": \"message\""));
    ASSERT_NE(Notifications::GetChannel("com.tavrik.pel"), nullptr);
    EXPECT_EQ(Notifications::GetChannel("com.tavrik.pel")->importance, NotificationImportance::High);
    EXPECT_EQ(Notifications::Scheduled()[0].notification.largeIcon, "app_icon");

    // Shown while running: Poll does nothing until the fire time, then moves it once.
    EXPECT_EQ(Notifications::Poll(), 0);
    // The clock now stands at exactly 1000 past the start, so this also fixes the boundary: a
    // notification is due when the time equals its fire time, not only after it.
    now += 500;
    EXPECT_EQ(Notifications::Poll(), 1);
    EXPECT_EQ(Notifications::Poll(), 0);
    EXPECT_TRUE(Notifications::Scheduled().empty());

    // Cancelling all clears the tray too, and that is what the next run finds.
    Notifications::CancelAllNotifications();
    NewRun();
    EXPECT_TRUE(Notifications::Scheduled().empty());
    EXPECT_TRUE(Notifications::Displayed().empty());
    // The channel was registered once, in the first run. Cancelling removes notifications but
    // leaves channels in the file.
    EXPECT_EQ(Notifications::Channels().size(), 1u);
}

TEST_F(NotificationsTest, CancelByIdAndIdsStayUniqueAcrossRuns) {
    Notifications::RegisterChannel(Channel());
    int32_t a = Send("a", 100);
    int32_t b = Send("b", 100);
    EXPECT_NE(a, b);
    Notifications::CancelNotification(a);
    EXPECT_EQ(Titles(Notifications::Scheduled()), std::vector<std::string>{"b"});
    NewRun();
    int32_t c = Send("c", 100);
    // The one sent as b is still pending after the restart, so handing out its id again would
    // leave CancelNotification unable to tell the two apart.
    EXPECT_NE(c, b);
    EXPECT_GT(c, 0);
}

TEST_F(NotificationsTest, RefusedNotificationsAreLoggedAndNotKept) {
    Log::Capture cap;
    EXPECT_FALSE(Notifications::RegisterChannel(Channel("")));
    EXPECT_EQ(Send("no channel", 100, "missing"), 0);
    EXPECT_TRUE(cap.Contains("no channel \"missing\" is registered"));
    Notifications::RegisterChannel(Channel());
    // The refused send above takes up no place, so exactly kMaxScheduled fit. They share a title
    // and a fire time, which shows that equal notifications are not merged.
    for (size_t i = 0; i < Notifications::kMaxScheduled; ++i)
        ASSERT_GT(Send("n", 100), 0);
    EXPECT_EQ(Send("one too many", 100), 0);
    EXPECT_TRUE(cap.Contains("already pending"));
    EXPECT_EQ(Notifications::Scheduled().size(), Notifications::kMaxScheduled);
}

TEST_F(NotificationsTest, IconNamesThatAreNotResourceNamesAreLeftOut) {
    Notifications::RegisterChannel(Channel());
    struct Case {
        const char* icon;
        const char* kept;
    };
    // Small letters, digits and underscores pass. Path characters, capitals and spaces cost the
    // notification its icon, but it is still scheduled.
    const Case cases[] = {{"app_icon", "app_icon"}, {"icon_0", "icon_0"}, {"", ""},
                          {"../../etc/passwd", ""}, {"App Icon", ""},     {"a/b", ""}};
    Log::Capture cap;
    for (const Case& c : cases) {
        Notification n;
        n.title = "t";
        n.largeIcon = c.icon;
        n.smallIcon = c.icon;
        n.fireTime = now + 100;
        Notifications::SendNotification(n, "com.tavrik.pel");
        // All cases have the same fire time, so the last entry is the newest only as long as later
        // sends are placed after earlier ones of equal time.
        const auto& stored = Notifications::Scheduled().back().notification;
        EXPECT_EQ(stored.largeIcon, c.kept) << c.icon;
        EXPECT_EQ(stored.smallIcon, c.kept) << c.icon;
    }
    EXPECT_TRUE(cap.Contains("is not an icon name"));
}

TEST_F(NotificationsTest, PastFireTimeShowsAtOnce) {
    Notifications::RegisterChannel(Channel());
    Log::Capture cap;
    // Accepted with a normal id although it is already due, and it is displayed without a call to
    // Poll.
    EXPECT_GT(Send("now", -5), 0);
    EXPECT_TRUE(Notifications::Scheduled().empty());
    EXPECT_EQ(Titles(Notifications::Displayed()), std::vector<std::string>{"now"});
}

TEST_F(NotificationsTest, ADamagedFileIsLoggedAndReplacedByTheNextChange) {
    const std::string file = Files::Combine(Application::persistentDataPath(), Notifications::kFileName);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // service first reads it in the query below.
    std::ofstream(file) << "{ not json";
    Log::Capture cap;
    EXPECT_TRUE(Notifications::Scheduled().empty());
    EXPECT_TRUE(cap.Contains("do not decode"));
    Notifications::RegisterChannel(Channel());
    Send("fresh", 100);
    NewRun();
    EXPECT_EQ(Titles(Notifications::Scheduled()), std::vector<std::string>{"fresh"});
}

TEST_F(NotificationsTest, HeadlessKeepsEverythingInMemoryAndRecordsWhatWasSent) {
    Application::SetHeadless(true);
    // The mode is switched before the reset, so the service starts over already headless.
    NewRun();
    Notifications::RegisterChannel(Channel());
    Send("a", 100);
    Send("b", 200);
    Notifications::CancelAllNotifications();
    EXPECT_TRUE(Notifications::Scheduled().empty());
    // Sent is a record and not a list of what is pending: cancelling does not take anything out of
    // it.
    EXPECT_EQ(Titles(Notifications::Sent()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Notifications::FilePath(), "");
    // The path is put together here from the folder and file name, so the check does not depend on
    // what FilePath returns in this mode.
    EXPECT_FALSE(Files::Exists(Files::Combine(Application::persistentDataPath(), Notifications::kFileName)));
}

}  // namespace
}  // namespace engine
