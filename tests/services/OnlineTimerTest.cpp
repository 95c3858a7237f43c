/*
 * Drives the countdown timer with a hand-moved tick count in place of the device clock and checks
 * what it reports and what it stores. A countdown is a start time in whole seconds plus a
 * duration, and the rest is worked out from the current time at each query, so moving the ticks
 * moves every countdown together. Creating or setting an entry writes the file at once, while a
 * removal stays in memory until a pause, resume or quit notice. Restart drops the timer object and
 * makes it again, which forces it to read that file.
 */
#include "services/OnlineTimer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "tests/services/ServicesFixture.h"
#include "toolkit/LocalTime.h"
#include "toolkit/PlayerPrefsEx.h"

namespace {

using Timer = Tavrik::Online::Timer;
// Ticks are 100 nanoseconds long, so a second has ten million.
constexpr int64_t kSecond = 10'000'000;

class OnlineTimerTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Installed before the timer object is made, so that its first look at the time already
        // sees the test clock.
        Timer::SetTickSource([this] { return ticks; });
        Tavrik::Online::InitializeTimer();
    }
    // A new process: the timer object is made again and reads its file.
    void Restart() {
        // Clearing the scene destroys the timer object without saving it. The tick count is kept,
        // so time runs on across the restart.
        engine::Scene::Current().Reset();
        ASSERT_EQ(Timer::instance(), nullptr);
        Tavrik::Online::InitializeTimer();
    }
    void Advance(double seconds) { ticks += static_cast<int64_t>(seconds * kSecond); }
    // Decrypts the timer's file to expose the JSON. The read result is used without a check, so
    // something must have been saved before the call.
    std::string StoredJson() {
        auto bytes =
            *engine::Files::ReadAllBytes(Tavrik::PlayerPrefsEx::ObjectFilePath("Tavrik.Online.Timer"));
        auto plain = Tavrik::Core::Decrypt(bytes);
        return {plain.begin(), plain.end()};
    }
    int64_t ticks = 638'000'000'000'000'000;  // a whole second
};

TEST_F(OnlineTimerTest, TheHiddenTimerObjectIsMadeOnce) {
    ASSERT_NE(Timer::instance(), nullptr);
    engine::Object* o = Timer::instance()->gameObject();
    EXPECT_EQ(o->name(), "Timer");
    EXPECT_TRUE(o->IsPersistent());
    EXPECT_EQ(o->hideFlags(), engine::HideFlags::HideInHierarchy);
    Tavrik::Online::InitializeTimer();
    // The same object pointer shows that the second call found the existing timer and did not
    // replace it.
    EXPECT_EQ(Timer::instance()->gameObject(), o);
}

TEST_F(OnlineTimerTest, CountdownStartsAtItsDurationAndNeverExceedsIt) {
    struct Case {
        double offset;  // fraction of a second on the clock at creation
        int expected;   // remaining after 10.5 s
    };
    // The start is cut to whole seconds. Created at .7, the clock stands at 11.2 after 10.5 s, so
    // 11 whole seconds have passed and 49 remain; from .4 it stands at 10.9, so only 10 have
    // passed and 50 remain.
    for (Case c : {Case{0.0, 50}, Case{0.7, 49}, Case{0.4, 50}}) {
        ticks = 638'000'000'000'000'000 + static_cast<int64_t>(c.offset * kSecond);
        // Without the removal the next query would find the old countdown and not start a new one.
        Timer::Remove(7);
        EXPECT_FALSE(Timer::Exist(7));
        EXPECT_EQ(Timer::GetRemainSeconds(7, 60), 60);
        EXPECT_TRUE(Timer::Exist(7));
        for (int i = 0; i < 21; ++i) {
            Advance(0.5);
            EXPECT_LE(Timer::GetRemainSeconds(7, 60), 60);
        }
        EXPECT_EQ(Timer::GetRemainSeconds(7, 60), c.expected) << c.offset;
    }
}

TEST_F(OnlineTimerTest, SetStampsNowOrTheGivenStart) {
    Timer::Set(1, 30, 0);
    // A start of 0 stands for the current time, in seconds and not in ticks.
    EXPECT_EQ(Timer::data().back().startTime, ticks / kSecond);
    Timer::Set(2, 30, 12345);
    EXPECT_EQ(Timer::data().back().startTime, 12345);
    Timer::Set(1, 45, 77);  // the same entry again
    // Setting a known id changes its entry in place: the list does not grow and the order stays.
    ASSERT_EQ(Timer::data().size(), 2u);
    EXPECT_EQ(Timer::data()[0].startTime, 77);
    EXPECT_EQ(Timer::data()[0].duration, 45);
}

TEST_F(OnlineTimerTest, AnExistingCountdownKeepsItsOwnDuration) {
    EXPECT_EQ(Timer::GetRemainSeconds(3, 30), 30);
    Advance(10);
    // The duration argument only matters when the countdown is created: 30 - 10 leaves 20, and the
    // 100 is ignored.
    EXPECT_EQ(Timer::GetRemainSeconds(3, 100), 20);
    Advance(25);
    // An expired countdown goes below zero and is not held at 0: 30 - 35 is -5.
    EXPECT_EQ(Timer::GetRemainSeconds(3, 100), -5);  // run out
}

TEST_F(OnlineTimerTest, MovingTheClockShortensEveryCountdown) {
    Timer::GetRemainSeconds(1, 7200);
    Timer::GetRemainSeconds(2, 100);
    Advance(3600);
    EXPECT_EQ(Timer::GetRemainSeconds(1, 0), 3600);
    EXPECT_EQ(Timer::GetRemainSeconds(2, 0), 100 - 3600);
}

TEST_F(OnlineTimerTest, CountdownsContinueAcrossARestart) {
    Timer::GetRemainSeconds(5, 600);
    Timer::Set(6, 90.5f, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It pins the wrapper member "obj" and the order of the list.
    EXPECT_EQ(StoredJson().rfind("{\"obj\":[{\"id\":5,", 0), 0u) << StoredJson();
    Advance(100);
    Restart();
    // Had the entry been lost, the query would have started a new countdown and returned the 1
    // passed here.
    EXPECT_EQ(Timer::GetRemainSeconds(5, 1), 500);
    EXPECT_EQ(Timer::GetRemainSeconds(6, 1), -10);  // floor(90.5 - 100)
    ASSERT_EQ(Timer::data().size(), 2u);
}

TEST_F(OnlineTimerTest, RemovalPersistsAtTheNextPauseResumeOrQuit) {
    Timer::Set(1, 10);
    Timer::Set(2, 10);
    Timer::Remove(1);
    Restart();
    EXPECT_TRUE(Timer::Exist(1)) << "Remove alone does not save";
    // The restart brought the entry back from the file, so it has to be removed again.
    Timer::Remove(1);
    engine::Engine::Instance().NotifyPause(false);  // a resume notice saves too
    Restart();
    EXPECT_FALSE(Timer::Exist(1));
    EXPECT_TRUE(Timer::Exist(2));
    Timer::Remove(2);
    engine::Engine::Instance().NotifyQuit();
    Restart();
    EXPECT_TRUE(Timer::data().empty());
}

// Stored start times come from a file anyone can edit: the extremes clamp instead of overflowing.
TEST_F(OnlineTimerTest, ExtremeStoredStartTimesClamp) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    // Start plus duration minus now leaves the range of int here, and for the largest start even
    // that of int64_t. In the last two entries the huge duration outweighs the opposite start, so
    // the sign of the result follows the duration.
    Timer::Set(1, 60, kMin);
    Timer::Set(2, 60, kMax);
    Timer::Set(3, -3.0e38f, kMax);
    Timer::Set(4, 3.0e38f, kMin);
    EXPECT_EQ(Timer::GetRemainSeconds(1, 0), std::numeric_limits<int>::min());
    EXPECT_EQ(Timer::GetRemainSeconds(2, 0), std::numeric_limits<int>::max());
    EXPECT_EQ(Timer::GetRemainSeconds(3, 0), std::numeric_limits<int>::min());
    EXPECT_EQ(Timer::GetRemainSeconds(4, 0), std::numeric_limits<int>::max());
}

TEST_F(OnlineTimerTest, AnUnreadableFileStartsAnEmptyList) {
    Timer::Set(1, 10);
    std::string file = Tavrik::PlayerPrefsEx::ObjectFilePath("Tavrik.Online.Timer");
    // Plain text in place of encrypted content. The timer must still come up, with no entries, and
    // the log must name the file.
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(file, "garbage"));
    engine::Log::Capture cap;
    Restart();
    EXPECT_TRUE(Timer::data().empty());
    EXPECT_TRUE(cap.Contains(file));
}

TEST_F(OnlineTimerTest, DeviceClockCountsSecondsFromTheYearOne) {
    // A null source puts the device clock back in use.
    Timer::SetTickSource(nullptr);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 62,135,596,800 is the number of seconds from the start of year 1 to the Unix epoch; the UTC
    // offset turns the result into local time.
    int64_t expected = 62'135'596'800LL + now + local.tm_gmtoff;
    // The two clock readings are taken one after the other, so a second may turn over in between.
    EXPECT_NEAR(static_cast<double>(Timer::CurrentSeconds()), static_cast<double>(expected), 2.0);
    EXPECT_FALSE(Timer::Synced());
    EXPECT_EQ(Timer::deltaTime().count(), 0);
    // Unix time 0 in local time is the offset from UTC.
    std::time_t zero = 0;
    // The offset is looked up for time zero, as a zone's offset then may differ from today's.
    localtime_r(&zero, &local);
    EXPECT_EQ(Timer::UnixTimeToLocalTime(0).time_since_epoch().count(), local.tm_gmtoff);
}

}  // namespace
