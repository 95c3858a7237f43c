/*
 * Steps the blenders for a single value, Vector2 and Vector3 by hand and checks how they reach
 * their target. A test sets the target and calls Update with a frame time until it returns false,
 * which means nothing was left to do. The step that lands still returns true, so it is counted
 * among the steps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frame/BlenderValue.h"

namespace Tavrik {
namespace {

using engine::Vector2;
using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

TEST(BlenderValueTest, ClosesTheSameShareOfTheGapEachStepThenSnapsAndReportsRest) {
    BlenderValue v;
    v.speed = 10;
    v.Setup(0);
    EXPECT_FALSE(v.Update(kFrame));  // nothing pending after Setup
    v.destination = 1;

    // Speed times step time is 10 / 60, a sixth of the gap, so five sixths remain after each step.
    float expectedGap = 1;
    int steps = 0;
    while (v.Update(kFrame)) {
        ++steps;
        ASSERT_LT(steps, 200) << "never arrived";
        expectedGap *= 5.0f / 6.0f;
        // The landing step jumps to the target and leaves no gap to compare.
        if (v.current != v.destination) {
            EXPECT_NEAR(v.destination - v.current, expectedGap, 1e-5f);
        }
    }
    EXPECT_EQ(v.current, 1.0f);  // snapped exactly, not merely close
    EXPECT_GT(steps, 10);
    EXPECT_FALSE(v.Update(kFrame));

    // A step longer than 1 / speed lands at once instead of overshooting.
    v.destination = -3;
    EXPECT_TRUE(v.Update(1.0f));
    EXPECT_EQ(v.current, -3.0f);
}

TEST(BlenderValueTest, Vector2StaticSpeedCoversSpeedUnitsPerSecondInAnyDirection) {
    // Both targets lie at distance 1 (0.36 + 0.64 = 1), so a speed applied per axis would give the
    // diagonal a different step count.
    for (Vector2 to : {Vector2(1, 0), Vector2(0.6f, -0.8f)}) {
        BlenderVector2 v(0, 0, 2, BlenderVector2::BlendMode::StaticSpeed);
        v.destination = to;
        int steps = 0;
        while (v.Update(kFrame))
            ++steps;
        EXPECT_EQ(steps, 30) << "1 unit at 2 units/s is half a second";
        EXPECT_EQ(v.current, to);
    }
}

TEST(BlenderValueTest, Vector2AccelerationEasesAndSnapsEachAxisOnItsOwn) {
    BlenderVector2 v = BlenderVector2::one;
    EXPECT_EQ(v.speed, 1);
    EXPECT_EQ(v.blendMode, BlenderVector2::BlendMode::Acceleration);
    EXPECT_EQ(v.Setup({2, 5}).current, Vector2(2, 5));
    v.destination = {2, 9};
    v.speed = 30;  // half the gap per frame
    EXPECT_TRUE(v.Update(kFrame));
    // The y gap goes from 4 to 2, while x is already there and must stay put.
    EXPECT_EQ(v.current, Vector2(2, 7));
    while (v.Update(kFrame)) {}
    EXPECT_EQ(v.current, Vector2(2, 9));
    EXPECT_EQ(BlenderVector2::one.current, Vector2(1, 1)) << "the preset is a value to copy, never changed";
    EXPECT_EQ(BlenderVector2::zero.destination, Vector2(0, 0));
}

TEST(BlenderValueTest, Vector3LandsOnceTheGapIsWithinTheStepTime) {
    BlenderVector3 v(0, 0, 0, 6);  // a tenth of the gap per frame
    v.value = {1, 0, 0};
    int steps = 0;
    float gapBefore = 1;
    while (v.Update(kFrame)) {
        ++steps;
        ASSERT_LT(steps, 100);
        if (gapBefore <= kFrame) {
            EXPECT_EQ(v.current, v.value) << "a gap of at most the step time lands";
        } else {
            EXPECT_NEAR(1 - v.current.x, gapBefore * 0.9f, 1e-5f);
        }
        gapBefore = 1 - v.current.x;
    }
    // 0.9^38 is 0.0182 and 0.9^39 is 0.0164, against 1/60 = 0.0167. So 39 steps shrink the gap and
    // the 40th lands.
    EXPECT_EQ(steps, 40);  // 0.9^39 is the first gap below 1/60
    EXPECT_FALSE(v.Update(kFrame));

    // Gaps under 0.00001 count as arrived.
    BlenderVector3 tiny = BlenderVector3::zero;
    tiny.value = {0.000005f, 0, 0};
    EXPECT_FALSE(tiny.Update(kFrame));
}

TEST(BlenderValueTest, Vector3WithAFastSpeedLandsInsteadOfDiverging) {
    BlenderVector3 v = BlenderVector3::one;
    v.speed = 300;  // 5 × the gap per frame unclamped
    v.value = {100, -40, 7};
    // The bound of ten keeps a diverging blend from looping forever.
    for (int i = 0; i < 10 && v.Update(kFrame); ++i) {
        ASSERT_TRUE(std::isfinite(v.current.x));
    }
    EXPECT_EQ(v.current, v.value);
}

}  // namespace
}  // namespace Tavrik
