/*
 * Pins down how a curve is evaluated, edited and stored as JSON. Evaluation is checked by a table
 * of curves, times and values covering wrap modes, tangents, steps and degenerate curves. The JSON
 * tests go through text in both directions, accept the shorter input forms, and require a failed
 * read to name the bad member and leave the target curve as it was.
 */
#include "engine/math/Curve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {
// As a tangent, infinity of either sign makes the segment a step: it holds the left key's value
// until the right key.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The curve is taken by value, so the one passed in keeps its modes and can be reused for other
// variants.
AnimationCurve WithModes(AnimationCurve c, WrapMode pre, WrapMode post) {
    c.preWrapMode = pre;
    c.postWrapMode = post;
    return c;
}
}  // namespace

TEST(AnimationCurveTest, Evaluate) {
    // Linear from (1, 0) to (3, 2): value = t - 1 inside.
    const AnimationCurve line = AnimationCurve::Linear(1, 0, 3, 2);
    // The range 1 to 3 has length 2. Looping takes 3.5 back to 1.5, value 0.5, and takes 0.5
    // forward to 2.5, value 1.5. Ping-pong reflects 3.5 at the end to 2.5, value 1.5.
    const AnimationCurve loop = WithModes(line, WrapMode::Loop, WrapMode::Loop);
    const AnimationCurve pingPong = WithModes(line, WrapMode::PingPong, WrapMode::PingPong);
    const AnimationCurve mixed = WithModes(line, WrapMode::Loop, WrapMode::PingPong);
    // Hermite with a 2-second segment: tangents count per time unit, left uses out, right uses in.
    // The distractor tangents (100) sit on the sides that must not matter.
    const AnimationCurve outSlope{{0, 0, 100, 4}, {2, 0, 0, 100}};
    // At the middle of a segment a tangent counts for one eighth of slope times length: 4 * 2 / 8
    // gives +1 for an out tangent and -1 for an in tangent.
    const AnimationCurve inSlope{{0, 0, 100, 0}, {2, 0, 4, 100}};
    const AnimationCurve three{{0, 1}, {1, 3}, {3, -2}};
    const AnimationCurve steppedOut{{0, 1, 0, kInf}, {1, 5}};
    const AnimationCurve steppedIn{{0, 1}, {1, 5, -kInf, 0}};
    // Two keys share time 1. Exactly there the later one wins with 5, while times before it still
    // blend towards the earlier one, so 0.5 gives 0.5.
    const AnimationCurve jump{{0, 0}, {1, 1}, {1, 5}, {2, 5}};
    // A single key spans no time, so wrapping has no length to repeat and must still give the
    // key's value.
    const AnimationCurve single = WithModes(AnimationCurve{{2, 7}}, WrapMode::Loop, WrapMode::PingPong);

    struct Case {
        const char* name;
        // A reference may bind to the temporaries in the table, since brace initialisation of the
        // aggregate extends their life to that of the array.
        const AnimationCurve& curve;
        float t, expected;
    };
    // Easing with flat tangents follows 3u² - 2u³, which is 0.15625 at u = 0.25. The scaled case
    // has u = (2.5 - 2) / 2 = 0.25, hence 10 + 10 * 0.15625 = 11.5625. NaN gives the first key's
    // value.
    const Case cases[] = {
        {"line inside", line, 2, 1},
        {"line quarter", line, 1.5f, 0.5f},
        {"line clamp before", line, -10, 0},
        {"line clamp after", line, 10, 2},
        {"loop after", loop, 3.5f, 0.5f},
        {"loop far after", loop, 7.5f, 0.5f},
        {"loop before", loop, 0.5f, 1.5f},
        {"pingpong after", pingPong, 3.5f, 1.5f},
        {"pingpong after bounce", pingPong, 5.5f, 0.5f},
        {"pingpong before", pingPong, 0.5f, 0.5f},
        {"pre loop", mixed, 0.5f, 1.5f},
        {"post pingpong", mixed, 3.5f, 1.5f},
        {"ease middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        {"ease scaled", AnimationCurve::EaseInOut(2, 10, 4, 20), 2.5f, 11.5625f},
        {"out tangent", outSlope, 1, 1},
        {"in tangent", inSlope, 1, -1},
        {"key 0", three, 0, 1},
        {"key 1", three, 1, 3},
        {"key 3", three, 3, -2},
        {"between keys 1 and 3", three, 2, 0.5f},
        {"stepped out", steppedOut, 0.5f, 1},
        {"stepped out near end", steppedOut, 0.999f, 1},
        {"stepped out at right key", steppedOut, 1, 5},
        {"stepped in", steppedIn, 0.5f, 1},
        {"jump takes later key", jump, 1, 5},
        {"before jump", jump, 0.5f, 0.5f},
        {"constant", AnimationCurve::Constant(0, 1, 3), 0.3f, 3},
        {"single key before", single, -5, 7},
        {"single key after", single, 50, 7},
        {"empty", AnimationCurve{}, 3, 0},
        {"nan", three, std::nanf(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.name;

    // Infinity has no position within a period, so only a finite result is required, not a
    // particular one.
    EXPECT_TRUE(std::isfinite(loop.Evaluate(kInf)));
    EXPECT_TRUE(std::isfinite(pingPong.Evaluate(-kInf)));
}

TEST(AnimationCurveTest, KeysStaySorted) {
    AnimationCurve c{{2, 20}, {0, 0}};
    EXPECT_EQ(c.keys.front().time, 0);
    // AddKey returns the index where the key landed after sorting, or -1 when it was refused.
    EXPECT_EQ(c.AddKey(1, 10), 1);
    EXPECT_EQ(c.AddKey(3, 30), 3);
    EXPECT_EQ(c.AddKey(-1, -10), 0);
    EXPECT_EQ(c.AddKey(1, 99), -1);  // a key already sits there
    ASSERT_EQ(c.length(), 5);
    for (int i = 0; i < c.length(); ++i) {
        EXPECT_EQ(c.keys[i].time, i - 1.0f);
        // Index 2 must still hold 10, which shows that the refused key with value 99 overwrote
        // nothing.
        EXPECT_EQ(c.keys[i].value, (i - 1.0f) * 10);
        EXPECT_EQ(c.keys[i].inTangent, 0);
        EXPECT_EQ(c.keys[i].outTangent, 0);
    }
    // Equal start and end times collapse to one key instead of a segment of zero length.
    EXPECT_EQ(AnimationCurve::Linear(1, 2, 1, 5).length(), 1);
}

TEST(AnimationCurveTest, JsonRoundTrip) {
    AnimationCurve c{{0, 0.8f, 0, kInf}, {0.5f, 1, -2.5f, -kInf}, {1, 0}};
    c.preWrapMode = WrapMode::PingPong;
    c.postWrapMode = WrapMode::Loop;
    Json j;
    ToJson(j, c);
    // A key is written as time, value, in tangent, out tangent, and the last key drops its two
    // zero tangents. Infinity is written as a string because JSON has no number for it.
    EXPECT_EQ(j.dump(), R"({"keys":[[0.0,0.8,0.0,"Infinity"],[0.5,1.0,-2.5,"-Infinity"],[1.0,0.0]],)"
                        R"("preWrapMode":"PingPong","postWrapMode":"Loop"})");
    AnimationCurve back;
    std::string error;
    ASSERT_TRUE(FromJson(Json::parse(j.dump()), back, error)) << error;
    EXPECT_EQ(back, c);
}

TEST(AnimationCurveTest, JsonShorthands) {
    struct Case {
        const char* json;
        AnimationCurve expected;
    };
    // A bare array stands for the keys alone, keys may come unsorted or as objects, and members
    // left out take their defaults.
    const Case cases[] = {
        {R"([[1, 2], [0, 1]])", AnimationCurve{{0, 1}, {1, 2}}},
        {R"({"keys": [[0, 1, 2, 3]]})", AnimationCurve{{0, 1, 2, 3}}},
        {R"({"keys": [{"time": 1, "value": 4, "outTangent": "Infinity"}]})", AnimationCurve{{1, 4, 0, kInf}}},
        {R"({"postWrapMode": "Loop"})", WithModes(AnimationCurve{}, WrapMode::Clamp, WrapMode::Loop)},
        {R"({})", AnimationCurve{}},
    };
    for (const Case& c : cases) {
        AnimationCurve got;
        std::string error;
        ASSERT_TRUE(FromJson(Json::parse(c.json), got, error)) << c.json << ": " << error;
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

TEST(AnimationCurveTest, JsonErrorsNameTheMember) {
    struct Case {
        const char* json;
        const char* mention;
    };
    // Paths count from zero, so keys[0][2] is the first key's in tangent. 1e300 is a valid double
    // but exceeds the float maximum of about 3.4e38.
    const Case cases[] = {
        {R"("curve")", "expected an object or an array"},    {R"({"keys": 5})", "keys: expected an array"},
        {R"({"keys": [[0, 1], [0]]})", "keys[1]"},           {R"({"keys": [[0, "a"]]})", "keys[0][1]"},
        {R"({"keys": [["Infinity", 1]]})", "keys[0][0]"},  // only tangents may be infinite
        {R"({"keys": [[0, 1, "steep", 0]]})", "keys[0][2]"}, {R"({"keys": [[0, 1e300]]})", "out of range"},
        {R"({"preWrapMode": "Bounce"})", "preWrapMode"},     {R"({"postWrapMode": 1})", "postWrapMode"},
    };
    for (const Case& c : cases) {
        // Starting from a key that is not the default exposes a reader that clears or partly fills
        // the curve before it fails.
        AnimationCurve curve{{5, 5}};
        const AnimationCurve before = curve;
        std::string error;
        EXPECT_FALSE(FromJson(Json::parse(c.json), curve, error)) << c.json;
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.json << " gave: " << error;
        EXPECT_EQ(curve, before) << c.json;
    }
}
