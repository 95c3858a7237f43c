/*
 * Fixes the conventions of the rotation and scalar helpers: left-handed axes, the order of Euler
 * angles, look rotations, rounding and wrapping. Rotations are judged by where they send vectors,
 * because equal rotations can have different quaternions or angles. Tables hold cases worked out
 * by hand, and a seeded generator adds random angles for the composition rule.
 */
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/Random.h"

using namespace engine;

namespace {

::testing::AssertionResult Near(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    // A NaN distance fails the comparison, so an invalid vector is reported as a mismatch.
    if (Distance(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << ToString(actual) << ", expected " << ToString(expected);
}

// Two quaternions describe the same rotation when they move every axis alike.
::testing::AssertionResult SameRotation(Quaternion a, Quaternion b) {
    // A quaternion and its negation turn vectors alike, so comparing components would reject equal
    // rotations.
    for (Vector3 axis : {Vec3::right, Vec3::up, Vec3::forward}) {
        if (Distance(a * axis, b * axis) > 1e-4f) {
            return ::testing::AssertionFailure()
                   << ToString(a) << " and " << ToString(b) << " differ on " << ToString(axis);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(EulerTest, AxesAndOrder) {
    struct Case {
        Vector3 euler, input, expected;
    };
    // The mixed cases tell the orders apart. With {90, 90, 0}, pitch sends forward to down and yaw
    // leaves it there; yaw first would give right, which pitch does not move. 450 degrees is a
    // full turn plus 90.
    const Case cases[] = {
        {{0, 90, 0}, Vec3::forward, Vec3::right},   // yaw turns right
        {{90, 0, 0}, Vec3::forward, Vec3::down},    // positive pitch looks down
        {{0, 0, 90}, Vec3::right, Vec3::up},        // roll about +z
        {{90, 90, 0}, Vec3::forward, Vec3::down},   // pitch before yaw
        {{90, 0, 90}, Vec3::right, Vec3::forward},  // roll before pitch
        {{0, -90, 0}, Vec3::forward, Vec3::left},  {{0, 450, 0}, Vec3::forward, Vec3::right},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Quat::Euler(c.euler) * c.input, c.expected)) << "Euler" << ToString(c.euler);
    }
}

TEST(EulerTest, ComposesYawPitchRoll) {
    // The fixed seed repeats the same 50 triples on every run, so a failure can be reproduced.
    RandomGenerator rng(7);
    for (int i = 0; i < 50; ++i) {
        float x = rng.Range(-360.0f, 360.0f), y = rng.Range(-360.0f, 360.0f), z = rng.Range(-360.0f, 360.0f);
        // The rightmost factor acts on the vector first, so this applies roll, then pitch, then
        // yaw.
        Quaternion composed = Quat::Euler(0, y, 0) * Quat::Euler(x, 0, 0) * Quat::Euler(0, 0, z);
        EXPECT_TRUE(SameRotation(Quat::Euler(x, y, z), composed));
    }
}

TEST(EulerTest, EulerAnglesRoundTrip) {
    // Away from straight up/down the angles themselves come back, each in [0, 360).
    const Vector3 exact[] = {{0, 0, 0},      {10, 20, 30},  {350, 200, 5},
                             {45, 315, 180}, {300, 0, 359}, {89, 1, 2}};
    for (Vector3 e : exact) {
        Vector3 back = Quat::EulerAngles(Quat::Euler(e));
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(back[k], 0.0f);
            EXPECT_LT(back[k], 360.0f);
            // The difference is taken around the circle, so 359.9999 counts as close to 0.
            EXPECT_NEAR(Mathf::DeltaAngle(back[k], e[k]), 0.0f, 1e-3f)
                << ToString(e) << " -> " << ToString(back);
        }
    }
    // Anywhere, including -90/90 pitch and negative inputs, the rotation comes back.
    const Vector3 anyAngles[] = {{90, 30, 0}, {270, 10, 40}, {-30, -45, -60}, {180, 0, 0}, {720, 370, -10}};
    // At a pitch of 90 or 270 yaw and roll turn about the same line, so many angle triples
    // describe one rotation and only the rotation can be compared. The range check still holds, so
    // -30 cannot come back as itself.
    for (Vector3 e : anyAngles) {
        Quaternion q = Quat::Euler(e);
        Vector3 back = Quat::EulerAngles(q);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(back[k], 0.0f);
            EXPECT_LT(back[k], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quat::Euler(back), q)) << ToString(e);
    }
}

TEST(LookRotationTest, PutsForwardOnDirectionAndKeepsUp) {
    struct Case {
        Vector3 forward, up, expectedRight;
    };
    // Right is up crossed with forward: for {1, 1, 1} and up on +y that is {1, 0, -1}, normalised.
    // Directions need not have unit length.
    const Case cases[] = {
        {{0, 0, 1}, Vec3::up, Vec3::right},
        {{1, 0, 0}, Vec3::up, Vec3::back},  // left-handed: facing +x, right is -z
        {{0, 0, -5}, Vec3::up, Vec3::left},
        {{1, 1, 1}, Vec3::up, Normalized(Vector3{1, 0, -1})},
        {{0, 0, 1}, Vec3::right, Vec3::down},  // local up on +x
        {{0, 2, 0}, Vec3::up, Vector3{}},      // up along forward: any right will do
    };
    for (const Case& c : cases) {
        Quaternion q = Quat::LookRotation(c.forward, c.up);
        SCOPED_TRACE(ToString(c.forward) + " up " + ToString(c.up));
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        EXPECT_TRUE(Near(q * Vec3::forward, Normalized(c.forward)));
        Vector3 localUp = q * Vec3::up;
        // The up axis must be perpendicular to forward, so the requested up is only a hint and
        // gets tilted when the two are not at right angles.
        EXPECT_NEAR(Dot(localUp, Normalized(c.forward)), 0.0f, 1e-5f);
        // A zero vector marks the case where up is parallel to forward. It fixes no right axis, so
        // only the length, forward and perpendicular checks apply.
        if (c.expectedRight != Vector3{}) {
            EXPECT_TRUE(Near(q * Vec3::right, c.expectedRight));
            EXPECT_GT(Dot(localUp, c.up), 0.0f);
        }
    }
    // A zero direction has nothing to look at and gives the identity instead of NaN from
    // normalising it.
    EXPECT_EQ(Quat::LookRotation(Vector3{}), Quat::identity);
}

TEST(MathfTest, RoundsHalvesToEven) {
    struct Case {
        float in, out;
    };
    // 0.49999997 guards against rounding by adding 0.5 and taking the floor: the float sum becomes
    // 1, which would give 1 instead of 0.
    const Case cases[] = {{0.5f, 0},   {1.5f, 2},   {2.5f, 2},        {3.5f, 4},       {-0.5f, -0.0f},
                          {-1.5f, -2}, {-2.5f, -2}, {0.49999997f, 0}, {2.5000002f, 3}, {-7.3f, -7}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Round(c.in), c.out) << c.in;
        // -0.0 == 0.0 is true, so the sign of zero needs its own check; -0.5 must round to -0.
        EXPECT_EQ(std::signbit(Mathf::Round(c.in)), std::signbit(c.out)) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.out)) << c.in;
    }
}

TEST(MathfTest, RepeatPingPongDeltaAngle) {
    struct Case {
        float t, length, repeat, pingPong;
    };
    // Repeat has period 2 and PingPong period 4. For -0.5, Repeat gives 1.5, while PingPong sees
    // 3.5 and folds it to 4 - 3.5 = 0.5. At t = 2 Repeat is back at 0 and PingPong is at its peak.
    const Case cases[] = {{0.5f, 2, 0.5f, 0.5f},  {2.5f, 2, 0.5f, 1.5f},  {4.5f, 2, 0.5f, 0.5f},
                          {-0.5f, 2, 1.5f, 0.5f}, {-2.5f, 2, 1.5f, 1.5f}, {2, 2, 0, 2}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Mathf::Repeat(c.t, c.length), c.repeat) << c.t;
        EXPECT_FLOAT_EQ(Mathf::PingPong(c.t, c.length), c.pingPong) << c.t;
    }
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // 540 is 180 after removing a full turn; of the two equal half turns the positive one is
    // chosen.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 540), 180);
}
