/*
 * Tests a component that colours the graphic on its own object from a gradient as time passes: how
 * the time wraps, which channels are written and how it follows game time. Most tests call Step
 * with chosen seconds and so need no frames; the last one also runs the engine. Make builds each
 * subject with a gradient from opaque red to transparent blue, so the expected colour follows from
 * time / length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/ui/Image.h"
#include "frame/UIColorAnimation.h"

namespace Tavrik {
namespace {

using engine::Color;
using Wrap = UIColorAnimation::WrapMode;
using Copy = UIColorAnimation::CopyMode;

class UIColorAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        engine::Random::InitState(7);
        image = engine::CreateUIObject("Glow")->AddComponent<engine::Image>();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }

    // Red at the start, blue at the end; alpha 1 → 0.
    UIColorAnimation* Make(Wrap wrap, float length, bool randomTime = false) {
        // Creation reads randomTime and length: set them on a template and clone it.
        engine::Object* t = engine::CreateUIObject("Template");
        // Inactive, so the template never runs itself. The clone inherits this and is switched on
        // only when its fields are complete.
        t->SetActive(false);
        t->AddComponent<engine::Image>();
        auto* proto = t->AddComponent<UIColorAnimation>();
        proto->wrapMode = wrap;
        proto->length = length;
        proto->randomTime = randomTime;
        proto->time = 0;
        proto->gradient = engine::Gradient({{Color::Red(), 0}, {Color::Blue(), 1}}, {{1, 0}, {0, 1}});
        engine::Object* copy = engine::Instantiate(t);
        engine::Destroy(t);
        copy->SetActive(true);
        return copy->GetComponent<UIColorAnimation>();
    }
    static void ExpectColor(Color actual, Color expected) {
        EXPECT_NEAR(actual.r, expected.r, 1e-4f);
        EXPECT_NEAR(actual.g, expected.g, 1e-4f);
        EXPECT_NEAR(actual.b, expected.b, 1e-4f);
        EXPECT_NEAR(actual.a, expected.a, 1e-4f);
    }

    engine::Image* image = nullptr;
};

TEST_F(UIColorAnimationTest, LoopJumpsBackToTheStartOnceTheLengthIsPassed) {
    UIColorAnimation* a = Make(Wrap::Loop, 2);
    engine::Graphic* g = a->graphic.Get();
    ASSERT_NE(g, nullptr) << "the graphic on its own object";
    EXPECT_EQ(a->time, 0);

    // One of two seconds is the middle of the gradient: half red, half blue, alpha 0.5.
    a->Step(1);
    ExpectColor(g->color, {0.5f, 0, 0.5f, 0.5f});
    a->Step(1);
    // Reaching the length exactly still shows the end colour; only going beyond it wraps.
    EXPECT_FLOAT_EQ(a->time, 2);
    ExpectColor(g->color, Color(0, 0, 1, 0));
    // The overshoot is dropped: 2.01 becomes 0, not 0.01.
    a->Step(0.01f);
    EXPECT_EQ(a->time, 0);
    ExpectColor(g->color, Color(1, 0, 0, 1));
}

TEST_F(UIColorAnimationTest, PingPongTurnsAtBothEndsAndOnceHoldsTheEnd) {
    UIColorAnimation* p = Make(Wrap::PingPong, 1);
    // Up to 0.6, then 1.2 is cut to 1 and the direction turns; down to 0.75 and 0.25, then -0.25
    // is cut to 0 and it turns again, up to 0.3. Overshoot is not reflected, or the second value
    // would be 0.8.
    const float steps[] = {0.6f, 0.6f, 0.25f, 0.5f, 0.5f, 0.3f};
    const float times[] = {0.6f, 1.0f, 0.75f, 0.25f, 0.0f, 0.3f};
    for (int i = 0; i < 6; ++i) {
        p->Step(steps[i]);
        EXPECT_NEAR(p->time, times[i], 1e-5f) << "step " << i;
    }

    UIColorAnimation* o = Make(Wrap::Once, 1);
    // Five steps add up to 1.5, beyond the length of 1, so the last ones must leave the time at
    // the end.
    for (int i = 0; i < 5; ++i)
        o->Step(0.3f);
    EXPECT_EQ(o->time, 1);
    ExpectColor(o->graphic->color, Color(0, 0, 1, 0));
}

TEST_F(UIColorAnimationTest, CopyModesWriteOnlyTheirChannels) {
    struct Case {
        Copy mode;
        Color expected;
    } cases[] = {
        {Copy::All, {0.5f, 0, 0.5f, 0.5f}},
        {Copy::RGB, {0.5f, 0, 0.5f, 0.8f}},
        {Copy::A, {0.1f, 0.9f, 0.3f, 0.5f}},
    };
    for (const Case& c : cases) {
        UIColorAnimation* a = Make(Wrap::Once, 2);
        a->copyMode = c.mode;
        // Differs from the gradient's middle in each channel, so a channel that was wrongly
        // written or wrongly skipped shows up.
        a->graphic->color = {0.1f, 0.9f, 0.3f, 0.8f};
        a->Step(1);
        ExpectColor(a->graphic->color, c.expected);
    }
}

TEST_F(UIColorAnimationTest, RunsOnGameTimeFromTheFirstFrameAndStartsAtARandomPoint) {
    UIColorAnimation* a = Make(Wrap::Loop, 2);
    engine::Engine::Instance().RunFrame();
    // The first frame steps twice (once on starting, once as every frame).
    EXPECT_NEAR(a->time, 2.0f / 60, 1e-5f);
    EXPECT_NE(a->graphic->color, Color::White());
    // A scale of 0 makes the frame's share of game time zero, though the frame itself still runs.
    engine::Time::SetTimeScale(0);
    engine::Engine::Instance().RunFrame();
    EXPECT_NEAR(a->time, 2.0f / 60, 1e-5f) << "paused game time holds the colour";
    engine::Time::SetTimeScale(1);

    // Both are read before a frame runs, so the start point is drawn on creation. It lies within
    // the length, and the second clone takes a new draw.
    float first = Make(Wrap::Loop, 3, true)->time;
    float second = Make(Wrap::Loop, 3, true)->time;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 3);
    EXPECT_NE(first, second);

    // With no length the time falls back to 0 after the step, where a plain time / length would be
    // 0 / 0.
    UIColorAnimation* flat = Make(Wrap::Loop, 0);
    flat->Step(0.5f);
    EXPECT_FALSE(std::isnan(flat->graphic->color.r)) << "a zero length shows the start, not NaN";
}

}  // namespace
}  // namespace Tavrik
