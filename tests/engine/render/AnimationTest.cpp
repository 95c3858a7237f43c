#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Animation.h"
#include "engine/render/Animator.h"
#include "engine/render/RenderLists.h"

using namespace engine;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
    }
    void TearDown() override { Scene::Current().Reset(); }
    static void Frames(int n) { Engine::Instance().Run(n); }
};

// A rider model: Visual / Body / RightArm, LeftArm.
struct Rider {
    Object* visual;
    Transform *body, *right, *left;
    Animator* animator;
};
// The model stays inactive until the arms and the body's rest position (0, 1, 0) are in place, so
// the Animator wakes on a complete hierarchy. Rebind is later checked against that position.
Rider MakeRider() {
    Object* visual = Object::Create("Visual");
    visual->SetActive(false);
    Object* body = Object::Create("Body", visual->transform());
    body->transform()->SetLocalPosition({0, 1, 0});
    Object* r = Object::Create("RightArm", body->transform());
    Object* l = Object::Create("LeftArm", body->transform());
    auto* a = visual->AddComponent<Animator>();
    visual->SetActive(true);
    return {visual, body->transform(), r->transform(), l->transform(), a};
}

TEST_F(AnimationTest, AnimatorParametersAndTriggers) {
    Rider rider = MakeRider();
    Animator& a = *rider.animator;
    a.SetFloat("Blend", 0.5f);
    a.SetBool("Ready", true);
    a.SetInteger("Count", 3);
    EXPECT_FLOAT_EQ(a.GetFloat("Blend"), 0.5f);
    EXPECT_TRUE(a.GetBool("Ready"));
    EXPECT_EQ(a.GetInteger("Count"), 3);
    EXPECT_FLOAT_EQ(a.GetFloat("Unknown"), 0);

    // Ready on the right: the right arm lifts, the body leans.
    Frames(30);
    EXPECT_EQ(a.state(), AnimatorState::Idle);
    EXPECT_GT(Quat::Angle(rider.right->localRotation(), Quat::identity), 40.0f);
    EXPECT_LT(Quat::Angle(rider.left->localRotation(), Quat::identity), 1.0f);
    EXPECT_GT(Quat::Angle(rider.body->localRotation(), Quat::identity), 5.0f);

    // A strike: Attack for its length, then back to Idle; the trigger is used up.
    a.SetTrigger("Attack");
    // Blend goes back to 0 so the held ready pose does not mix into the strike. The trigger is
    // taken up by the next frame, not by SetTrigger itself.
    a.SetFloat("Blend", 0);
    Frames(1);
    EXPECT_EQ(a.state(), AnimatorState::Attack);
    EXPECT_FALSE(a.IsTriggerSet("Attack"));
    // The cast drops any fraction and the extra frame makes up for it: a length of 0.33 s would
    // give int(19.8) + 1 = 20 frames, just past the end.
    Frames(int(Animator::kAttackSeconds * 60) + 1);
    EXPECT_EQ(a.state(), AnimatorState::Idle);

    // A flinch interrupts a strike; a cleared trigger does nothing.
    a.SetTrigger("Attack");
    Frames(2);
    a.SetTrigger("Damage");
    Frames(1);
    EXPECT_EQ(a.state(), AnimatorState::Damage);
    // Set and cleared with no frame between, so the trigger is gone before an update can use it.
    a.SetTrigger("Attack");
    a.ResetTrigger("Attack");
    Frames(int(Animator::kDamageSeconds * 60) + 2);
    EXPECT_EQ(a.state(), AnimatorState::Idle);

    // Death stays, whatever fires later; Rebind brings the rest pose back.
    a.SetTrigger("Death");
    Frames(60);
    EXPECT_EQ(a.state(), AnimatorState::Death);
    EXPECT_NEAR(Quat::Angle(rider.body->localRotation(), Quat::identity), 90.0f, 1.0f);
    a.SetTrigger("Damage");
    Frames(5);
    EXPECT_EQ(a.state(), AnimatorState::Death);
    a.Rebind();
    EXPECT_EQ(a.state(), AnimatorState::Idle);
    EXPECT_EQ(rider.body->localPosition(), (Vector3{0, 1, 0}));
    // A Damage trigger still waiting after Rebind would make the fresh rider flinch.
    EXPECT_FALSE(a.IsTriggerSet("Damage"));
}

// An animator posing when drawn leaves its parts alone frame after frame, and what it puts on
// them before a picture (or when it stops) is exactly what an animator posing every frame made.
TEST_F(AnimationTest, AnAnimatorPosingWhenDrawnShowsThePoseOfTheLastFrame) {
    Rider eager = MakeRider();
    Rider drawn = MakeRider();
    drawn.animator->SetPoseWhenDrawn(true);
    auto samePose = [&] {
        for (auto [a, b] : {std::pair{eager.body, drawn.body}, std::pair{eager.right, drawn.right},
                            std::pair{eager.left, drawn.left}}) {
            EXPECT_EQ(a->localRotation(), b->localRotation()) << a->name();
            EXPECT_EQ(a->localPosition(), b->localPosition()) << a->name();
        }
    };
    for (Rider* r : {&eager, &drawn})
        r->animator->SetFloat("Blend", -0.5f);
    Frames(20);
    EXPECT_GT(Quat::Angle(eager.left->localRotation(), Quat::identity), 40.0f);
    EXPECT_EQ(drawn.left->localRotation(), Quat::identity) << "nothing drawn yet, nothing posed";
    BeforeDraw::Run();
    samePose();

    // Mid-strike, and the side set for the next one after the frame: the picture shows the frame's.
    for (Rider* r : {&eager, &drawn})
        r->animator->SetTrigger("Attack");
    Frames(5);
    for (Rider* r : {&eager, &drawn})
        r->animator->SetFloat("Blend", 0.5f);
    BeforeDraw::Run();
    samePose();

    // A flinch, then the animator stops: it leaves the pose of its last frame.
    for (Rider* r : {&eager, &drawn})
        r->animator->SetTrigger("Damage");
    Frames(3);
    for (Rider* r : {&eager, &drawn})
        r->animator->SetEnabled(false);
    samePose();
}

// Builds a one second clip in which the child "Part" rises evenly, so its height at time t is
// height * t. The length of 1 follows from the last key of the curve.
AnimationClip Bounce(const char* name, float height, AnimationWrapMode mode) {
    AnimationClip c;
    c.name = name;
    c.wrapMode = mode;
    c.SetCurve("Part", "localPosition.y", AnimationCurve::Linear(0, 0, 1, height));
    return c;
}

TEST_F(AnimationTest, ClipsPlayOnceLoopAndCrossFade) {
    Object* o = Object::Create("Anim");
    o->SetActive(false);
    Object* part = Object::Create("Part", o->transform());
    part->transform()->SetLocalPosition({5, 0, 0});
    auto* anim = o->AddComponent<Animation>();
    // Keeps the component still when the object is activated, so the first movement comes from
    // Play.
    anim->playAutomatically = false;
    anim->AddClip(Bounce("Up", 2, AnimationWrapMode::Once));
    anim->AddClip(Bounce("Loop", 4, AnimationWrapMode::Loop));
    o->SetActive(true);
    ASSERT_EQ(anim->GetClipCount(), 2);
    EXPECT_FLOAT_EQ(anim->GetState("Up")->length, 1);
    EXPECT_EQ(anim->GetState("Nope"), nullptr);
    EXPECT_FALSE(anim->Play("Nope"));

    ASSERT_TRUE(anim->Play("Up"));
    EXPECT_TRUE(anim->IsPlaying("Up"));
    // Half of the 1 s clip: 2 * 0.5 = 1.
    Frames(30);
    EXPECT_NEAR(part->transform()->localPosition().y, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(part->transform()->localPosition().x, 5);  // only the animated axis moves
    Frames(31);
    EXPECT_FALSE(anim->IsPlaying("Up"));
    EXPECT_NEAR(part->transform()->localPosition().y, 2.0f, 1e-4);  // the last pose stays

    anim->Play("Loop");
    // 1.5 s wraps to 0.5 s, so y is 4 * 0.5 = 2. One frame moves it by about 0.07, which the
    // tolerance of 0.1 covers.
    Frames(90);  // 1.5 s into a 1 s loop
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_NEAR(part->transform()->localPosition().y, 2.0f, 0.1f);
    // The rewound pose shows at once, with no frame run in between.
    anim->Rewind();
    EXPECT_NEAR(part->transform()->localPosition().y, 0.0f, 1e-4);

    // Cross-fading to Up over 0.5 s: halfway both weigh the same; afterwards only Up plays.
    anim->CrossFade("Up", 0.5f);
    Frames(15);
    // The times are read from the states rather than assumed. With both at 0.25 s the heights are
    // 1 and 0.5, and equal weights give 0.75.
    float loopY = 4 * anim->GetState("Loop")->time, upY = 2 * anim->GetState("Up")->time;
    EXPECT_NEAR(part->transform()->localPosition().y, (loopY + upY) / 2, 0.05f);
    // 35 frames make about 0.58 s, past the 0.5 s fade but still inside the 1 s clip Up.
    Frames(20);
    EXPECT_FALSE(anim->IsPlaying("Loop"));
    EXPECT_TRUE(anim->IsPlaying("Up"));
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
}

// The curve turns the blade from 0 to 180 degrees in 2 s, so after 60 frames it should be near 90.
// The wide bounds leave room for how the keys are eased. No Play call is made: the copy starts the
// clip named by "clip" on its own.
TEST_F(AnimationTest, ClipsComeFromTemplatesAndPlayAutomatically) {
    Object* t = Resources::BuildTemplate(Json::parse(R"({
        "name": "Spinner",
        "components": [{"component": "Animation", "clip": "Spin",
            "clips": [{"name": "Spin", "wrapMode": 2, "length": 2,
                       "curves": [{"path": "Blade", "property": "localEulerAngles.y",
                                   "curve": {"keys": [[0, 0], [2, 180]]}}]}]}],
        "children": [{"name": "Blade"}]})"),
                                         "test");
    ASSERT_TRUE(t);
    Object* copy = Instantiate(t);
    auto* live = copy->GetComponent<Animation>();
    EXPECT_TRUE(live->IsPlaying("Spin"));
    Frames(60);
    Transform* blade = copy->transform()->Find("Blade");
    ASSERT_TRUE(blade);
    float y = blade->localEulerAngles().y;
    EXPECT_GT(y, 60.0f);
    EXPECT_LT(y, 120.0f);
}

}  // namespace
