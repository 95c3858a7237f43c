/*
 * Exercises time formatting and conversion, seeded and weighted random numbers, the stopwatch, and
 * the random and interpolation helpers of MathEx. Exact results are compared where a function is
 * deterministic, and ranges, counts and averages where it draws from the engine's random source,
 * which is seeded first. Two tests change process-wide state, the time zone and the engine's time,
 * and put it back at the end. They must therefore run through to their last lines.
 */
#include "toolkit/Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/math/Random.h"
#include "toolkit/MathEx.h"

namespace Tavrik {
namespace {

using namespace std::chrono;

TEST(UtilsTest, TimeToStringTruncatesMinutesAndRoundsSeconds) {
    struct Case {
        double time;
        int decimals;
        const char* text;
    };
    // Minutes are cut off before the seconds are rounded, and nothing is carried: 3599.9 without
    // decimals is 59 minutes and 59.9 seconds, shown as "59:60". Halves go to even, so 2.5 shows
    // 02 and 3.5 shows 04. Hours appear from 3600 on and may grow past two digits, and for a
    // negative time the sign stands before the seconds.
    const Case cases[] = {
        {125.5, 1, "02:05.5"},    {3725, 0, "01:02:05"}, {3599.9, 0, "59:60"},   {59.96, 1, "00:60.0"},
        {0, 0, "00:00"},          {0, 3, "00:00.000"},   {61.25, 2, "01:01.25"}, {61.257, 3, "01:01.257"},
        {125.5, 7, "02:06"},  // unknown count: no decimals
        {2.5, 0, "00:02"},        {3.5, 0, "00:04"},     {3600, 0, "01:00:00"},  {3600, 2, "01:00:00.00"},
        {360000, 0, "100:00:00"}, {-5.5, 1, "00:-05.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utils::TimeToString(c.time, c.decimals), c.text) << c.time << "/" << c.decimals;
}

TEST(UtilsTest, UnixTimeConversions) {
    EXPECT_EQ(Utils::UnixTimeToTime(0), sys_days(1970y / January / 1));
    EXPECT_EQ(Utils::UnixTimeToTime(-1), sys_days(1970y / January / 1) - 1s);
    EXPECT_EQ(Utils::UnixTimeToTime(1700000000), sys_days(2023y / November / 14) + 22h + 13min + 20s);

    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    };
    // The whole text must be a decimal integer that fits in 64 bits, with optional sign and
    // surrounding spaces. Failure is nullopt rather than time 0, which is itself a valid moment.
    const Case cases[] = {{"1700000000", 1700000000},
                          {" 42 ", 42},
                          {"-60", -60},
                          {"+7", 7},
                          {"9223372036854775807", std::numeric_limits<int64_t>::max()},
                          {"abc", std::nullopt},
                          {"12.5", std::nullopt},
                          {"", std::nullopt},
                          {"9223372036854775808", std::nullopt},
                          {"1e9", std::nullopt}};
    for (const Case& c : cases) {
        std::optional<sys_seconds> t = Utils::UnixTimeToTime(std::string_view(c.text));
        ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(t->time_since_epoch().count(), *c.seconds) << c.text;
        }
    }
}

TEST(UtilsTest, UnixTimeToLocalTimeAppliesTheZoneOffset) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer hold the old text once
    // setenv has run.
    std::string previous = saved ? saved : "";
    // POSIX zone strings give the offset to add to local time to reach UTC, so the minus sign
    // means east.
    setenv("TZ", "PEL-03:30", 1);  // three and a half hours east of UTC
    // Makes the C library read the changed variable before the conversion.
    tzset();
    local_seconds local = Utils::UnixTimeToLocalTime(1700000000);
    EXPECT_EQ(local.time_since_epoch().count(), 1700000000 + 3 * 3600 + 1800);
    EXPECT_EQ(Utils::UnixTimeToLocalTime(std::string_view("x")), std::nullopt);
    // An unset variable is restored by removing it, since an empty TZ is not the same as none.
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(UtilsTest, RandomerIsTheOneStepLinearCongruentialGenerator) {
    EXPECT_EQ(Randomer::Random(0), 38);
    EXPECT_EQ(Randomer::Random(1), 41);
    EXPECT_EQ(Randomer::Random(12345), 7584);
    EXPECT_EQ(Randomer::Random(0xFFFFFFFFu), 35);  // the product wraps modulo 2^32
    // The limit is applied as a remainder: 38 modulo 10 is 8. A limit of 0 leaves the value as it
    // is, which also avoids dividing by zero.
    EXPECT_EQ(Randomer::Random(0, 10), 8);
    EXPECT_EQ(Randomer::Random(0, 0), 38);
    for (uint32_t seed = 0; seed < 100000; seed += 7) {
        int v = Randomer::Random(seed);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(UtilsTest, RandomDoubleHighLeansTowardsTheLargerEnd) {
    engine::Random::InitState(21);
    const int kDraws = 40000;
    double sum = 0, sumInt = 0;
    // Both start outside 0 to 10, so the first draw replaces them and the final values come from
    // real draws.
    int lowest = 100, highest = -100;
    for (int k = 0; k < kDraws; ++k) {
        float f = Utils::RandomDoubleHigh(10.0f, 0.0f);  // either order
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 10.0f);
        sum += f;
        int i = Utils::RandomDoubleHigh(0, 10);
        ASSERT_GE(i, 0);
        ASSERT_LE(i, 10);
        lowest = std::min(lowest, i);
        highest = std::max(highest, i);
        sumInt += i;
    }
    // A density rising linearly from lo to hi has its mean at lo + 2/3 (hi - lo).
    EXPECT_NEAR(sum / kDraws, 20.0 / 3.0, 0.1);
    // An even spread over 0 to 10 would average 5, so this margin shows the lean towards the top
    // for integers too.
    EXPECT_GT(sumInt / kDraws, 5.8);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 10);

    EXPECT_EQ(Utils::RandomDoubleHigh(4, 4), 4);
    EXPECT_EQ(Utils::RandomDoubleHigh(-3, -3), -3);
    for (int k = 0; k < 1000; ++k) {
        // The width of this range is 2^32 - 1, which does not fit in an int, so the difference has
        // to be computed in a wider type.
        int wide = Utils::RandomDoubleHigh(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        (void)wide;  // in range by type; the sanitizer checks the arithmetic
        int negative = Utils::RandomDoubleHigh(-10, -5);
        ASSERT_GE(negative, -10);
        ASSERT_LE(negative, -5);
    }
}

TEST(UtilsTest, StopWatchReadsTheThreeClocks) {
    engine::Engine& engine = engine::Engine::Instance();
    engine.Init(engine::EngineOptions{.headless = true, .frameSeconds = 1.0 / 50.0});
    // Moves the clocks off zero first, so a watch that ignored its creation time would fail the
    // next check.
    for (int k = 0; k < 5; ++k)
        engine.RunFrame();
    Utils::StopWatch watch = Utils::StopWatch::Create();
    EXPECT_FLOAT_EQ(watch.Timer(), 0.0f);
    engine::Time::SetTimeScale(0.5f);
    for (int k = 0; k < 25; ++k)
        engine.RunFrame();  // half a second of frames
    // 25 frames of 0.02 s make 0.5 s, halved by the time scale to 0.25 s. The other two clocks
    // ignore the scale.
    EXPECT_NEAR(watch.Timer(), 0.25f, 1e-4f);
    EXPECT_NEAR(watch.UnscaledTimer(), 0.5f, 1e-4f);
    EXPECT_NEAR(watch.RealtimeTimer(), 0.5f, 1e-4f);
    watch.Reset();
    EXPECT_NEAR(watch.UnscaledTimer(), 0.0f, 1e-6f);
    // The time scale is global and would slow the clocks of later tests if left at 0.5.
    engine::Time::SetTimeScale(1.0f);
    engine.ResetTime();
}

TEST(MathExTest, RandomPointsStayOnTheirShapes) {
    engine::Random::InitState(5);
    int negatives = 0;
    int edges[4] = {};  // top, bottom, right, left
    for (int k = 0; k < 8000; ++k) {
        // The result is a distance from 2 to 3 with a random sign, hence the checks on the
        // absolute value and the count of negatives.
        float r = MathEx::RandomRadius(2.0f, 3.0f);
        ASSERT_GE(std::fabs(r), 2.0f);
        ASSERT_LE(std::fabs(r), 3.0f);
        negatives += r < 0;

        engine::Vector2 p = MathEx::RandomOnRectEdge(10.0f, 2.0f);
        ASSERT_LE(std::fabs(p.x), 5.0f);
        ASSERT_LE(std::fabs(p.y), 1.0f);
        // The rectangle is centred on the origin, so its edges lie at y = ±1 and x = ±5. Exact
        // comparison requires the fixed coordinate to be set to the edge itself, and a corner
        // counts as top or bottom.
        if (p.y == 1.0f) edges[0]++;
        else if (p.y == -1.0f) edges[1]++;
        else if (p.x == 5.0f) edges[2]++;
        else if (p.x == -5.0f) edges[3]++;
        else FAIL() << "not on the outline: " << p.x << ", " << p.y;

        // Each component is drawn between minus and plus its own size, so a zero component stays
        // exactly zero.
        engine::Vector3 v = MathEx::Randomize(engine::Vector3{1, -2, 0});
        ASSERT_LE(std::fabs(v.x), 1.0f);
        ASSERT_LE(std::fabs(v.y), 2.0f);
        ASSERT_EQ(v.z, 0.0f);
        engine::Vector2 w = MathEx::Randomize(engine::Vector2{3, 4});
        ASSERT_LE(std::fabs(w.x), 3.0f);
        ASSERT_LE(std::fabs(w.y), 4.0f);
    }
    EXPECT_NEAR(negatives, 4000, 300);
    // Each edge a quarter of the time, though the long edges are five times longer.
    for (int n : edges)
        EXPECT_NEAR(n, 2000, 200);
}

TEST(MathExTest, LerpToClampsEachComponent) {
    engine::Vector3 from{0, 0, 0}, to{10, 20, 30};
    // The factors are clamped to 0.5, 0 and 1 separately, which gives 5, 0 and 30.
    engine::Vector3 v = MathEx::LerpTo(from, to, engine::Vector3{0.5f, -1.0f, 2.0f});
    EXPECT_EQ(v, (engine::Vector3{5, 0, 30}));
    EXPECT_EQ(MathEx::LerpTo(from, to, 0.1f, 0.5f, 1.0f), (engine::Vector3{1, 10, 30}));

    engine::Quaternion a = engine::Quat::identity;
    engine::Quaternion b = engine::Quat::Euler(0, 90, 0);
    // Rotations are compared by angle because a quaternion and its negation describe the same
    // rotation.
    EXPECT_NEAR(engine::Quat::Angle(MathEx::LerpTo(a, b, 2.0f), b), 0.0f, 0.01f);
    EXPECT_NEAR(engine::Quat::Angle(MathEx::LerpTo(a, b, -1.0f), a), 0.0f, 0.01f);
    engine::Quaternion half = MathEx::LerpTo(a, 0, 90, 0, 0.5f);
    EXPECT_NEAR(engine::Quat::Angle(half, engine::Quat::Euler(0, 45, 0)), 0.0f, 0.01f);
    // The halfway result must still be a unit quaternion, as blending the components alone would
    // shorten it.
    EXPECT_NEAR(glm::length(half), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace Tavrik
