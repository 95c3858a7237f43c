/*
 * Checks gradients, whose colour and alpha keys are looked up separately and then joined into one
 * colour. A table covers blending, fixed steps, times out of range and missing keys. The remaining
 * tests cover how keys are sorted and limited to eight, the exact JSON text, and failed reads,
 * which must name the bad member and leave the gradient unchanged.
 */
#include "engine/math/Gradient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {
::testing::AssertionResult Near(Color actual, Color expected) {
    const float d[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                       actual.a - expected.a};
    for (float x : d) {
        // Written as a negated <= so that a NaN channel fails too; a plain > would be false for
        // NaN and let it pass.
        if (!(std::fabs(x) <= 1e-5f)) {
            return ::testing::AssertionFailure()
                   << "got " << ToString(actual) << ", expected " << ToString(expected);
        }
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(GradientTest, Evaluate) {
    // A colour key is a colour and its time, an alpha key an alpha and its time. Here alpha falls
    // from 1 to 0 while red turns to blue.
    const Gradient redToBlue({{Color::Red(), 0}, {Color::Blue(), 1}}, {{1, 0}, {0, 1}});
    const Gradient inner({{Color::Red(), 0.25f}, {Color::Green(), 0.75f}}, {});
    // Fixed mode takes the first key at or after t: 0.25 is still red, 0.26 already green and 0.8
    // blue. Alpha does the same with its own times, so 0.26 keeps 0.2 and 0.75 gets 0.6.
    const Gradient fixed({{Color::Red(), 0.25f}, {Color::Green(), 0.75f}, {Color::Blue(), 1}},
                         {{0.2f, 0.5f}, {0.6f, 1}}, GradientMode::Fixed);
    // Alpha stays at 0 until its first key at 0.5 and then rises, so 0.75 lies halfway and gives
    // 0.5, while the colour is already three quarters blue.
    const Gradient separate({{Color::Red(), 0}, {Color::Blue(), 1}}, {{0, 0.5f}, {1, 1}});
    // Without colour keys the colour is white, and without alpha keys alpha is 1, so one list can
    // be left empty.
    const Gradient alphaOnly({}, {{0.5f, 0}});

    struct Case {
        const char* name;
        const Gradient& gradient;
        float t;
        Color expected;
    };
    // Times outside 0 to 1 give the end colours, and NaN gives the same result as time 0.
    const Case cases[] = {
        {"blend middle", redToBlue, 0.5f, {0.5f, 0, 0.5f, 0.5f}},
        {"blend quarter", redToBlue, 0.25f, {0.75f, 0, 0.25f, 0.75f}},
        {"clamped below", redToBlue, -1, {1, 0, 0, 1}},
        {"clamped above", redToBlue, 2, {0, 0, 1, 0}},
        {"nan", redToBlue, std::nanf(""), {1, 0, 0, 1}},
        {"before first key", inner, 0.1f, {1, 0, 0, 1}},
        {"after last key", inner, 0.9f, {0, 1, 0, 1}},
        {"between inner keys", inner, 0.5f, {0.5f, 0.5f, 0, 1}},
        {"fixed before first", fixed, 0.1f, {1, 0, 0, 0.2f}},
        {"fixed at key", fixed, 0.25f, {1, 0, 0, 0.2f}},
        {"fixed just after key", fixed, 0.26f, {0, 1, 0, 0.2f}},
        {"fixed at second", fixed, 0.75f, {0, 1, 0, 0.6f}},
        {"fixed last", fixed, 0.8f, {0, 0, 1, 0.6f}},
        {"alpha keys on their own times", separate, 0.25f, {0.75f, 0, 0.25f, 0}},
        {"alpha keys blend", separate, 0.75f, {0.25f, 0, 0.75f, 0.5f}},
        {"no keys", Gradient{}, 0.3f, Color::White()},
        {"alpha only", alphaOnly, 0.3f, {1, 1, 1, 0.5f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(c.gradient.Evaluate(c.t), c.expected)) << c.name;
}

TEST(GradientTest, SetKeysSortsAndKeepsAtMostEight) {
    std::vector<GradientColorKey> colors;
    // Ten keys go in from latest to earliest. Times 0 to 0.7 must survive, which needs sorting
    // before cutting; cutting first would keep 0.2 to 0.9.
    for (int i = 9; i >= 0; --i)
        colors.push_back({Color(i / 10.0f, 0, 0), i / 10.0f});
    Gradient g;
    g.SetKeys(colors, {{1, 0.9f}, {0, 0.1f}});
    ASSERT_EQ(g.colorKeys.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(g.colorKeys[i].time, i / 10.0f);
    EXPECT_EQ(g.alphaKeys.front().time, 0.1f);
}

TEST(GradientTest, JsonRoundTrip) {
    const Gradient g({{Color(1, 0.8f, 0), 0}, {Color(0.1f, 0.2f, 0.3f), 0.6f}}, {{0.5f, 0.25f}, {1, 1}},
                     GradientMode::Fixed);
    Json j;
    ToJson(j, g);
    // A colour key is stored as red, green, blue, time, and an alpha key as alpha, time. The
    // colours' own alpha is not written.
    EXPECT_EQ(j.dump(),
              R"({"colorKeys":[[1.0,0.8,0.0,0.0],[0.1,0.2,0.3,0.6]],"alphaKeys":[[0.5,0.25],[1.0,1.0]],)"
              R"("mode":"Fixed"})");
    Gradient back;
    std::string error;
    ASSERT_TRUE(FromJson(Json::parse(j.dump()), back, error)) << error;
    EXPECT_EQ(back, g);

    // Missing members keep their defaults; keys out of order are sorted.
    ASSERT_TRUE(FromJson(Json::parse(R"({"alphaKeys": [[1, 1], [0, 0]]})"), back, error)) << error;
    // The target still held two colour keys and Fixed mode from the first read, so equality shows
    // that absent members are reset rather than left over.
    EXPECT_EQ(back, Gradient({}, {{0, 0}, {1, 1}}));
}

TEST(GradientTest, JsonErrorsNameTheMember) {
    struct Case {
        const char* json;
        const char* mention;
    };
    // The nine alpha keys are refused here, unlike in SetKeys, which drops the surplus. A time
    // outside 0 to 1 is an error as well.
    const Case cases[] = {
        {R"([])", "expected an object"},
        {R"({"colorKeys": {}})", "colorKeys: expected an array"},
        {R"({"colorKeys": [[1, 0, 0]]})", "colorKeys[0]"},
        {R"({"colorKeys": [[1, 0, 0, 0], [1, 0, "x", 1]]})", "colorKeys[1][2]"},
        {R"({"alphaKeys": [[1, 1.5]]})", "alphaKeys[0]: time 1.5 is outside"},
        {R"({"alphaKeys": [[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0],[0,0]]})", "at most 8"},
        {R"({"mode": "Smooth"})", "mode"},
    };
    for (const Case& c : cases) {
        // A key that differs from the default makes any partial write visible in the comparison
        // below.
        Gradient g({{Color::Green(), 0.5f}}, {});
        const Gradient before = g;
        std::string error;
        EXPECT_FALSE(FromJson(Json::parse(c.json), g, error)) << c.json;
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.json << " gave: " << error;
        EXPECT_EQ(g, before) << c.json;
    }
}
