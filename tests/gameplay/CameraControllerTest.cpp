// The follow camera (state blend, chase rates, yaw across the seam, static pose, portrait framing,
// shake and the slow-motion pose) and the rider controller's smoothing.

#include <cmath>

#include "GameplayFixture.h"
#include "engine/render/Camera.h"
#include "frame/testing/Reset.h"

using namespace gameplaytest;
using Pel::PlayerCamera;
using State = Pel::Player::StateMode;

namespace {

class FollowCamera : public GameplayTest {
protected:
    RiderParts rider;
    PlayerCamera* camera = nullptr;

    void SetUp() override {
        GameplayTest::SetUp();
        tuning.readyCamera = {{0, 3, -6}, {16, 0, 0}, {0, 0, 0}};
        tuning.ridingCamera = {{0, 4, -8}, {20, 0, 0}, {2, 5, 2}};
        tuning.winCamera = {{2, 3, -5}, {10, 0, 5}, {50, 50, 50}};
        tuning.loseCamera = {{0, 6, -4}, {40, 0, 0}, {1, 1, 1}};
        tuning.slowMotionCamera = {{0, 2, -3}, {8, 0, 0}, {60, 60, 60}};
        rider = MakeRider("Me");
        Object* o = Object::Create("Main Camera");
        o->SetTag("MainCamera");
        o->AddComponent<engine::Camera>();
        camera = o->AddComponent<PlayerCamera>();
        camera->ridingCamera = tuning.ridingCamera;
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i)
            camera->Step(*rider.player, 0.02f);
    }
};

TEST_F(FollowCamera, TheStateBlendReachesOneOnThe51stStepThenThePoseIsExact) {
    rider.player->SetState(State::Riding);
    int reached = 0;
    for (int step = 1; step <= 60 && !reached; ++step) {
        Step();
        if (camera->cameraState == State::Riding) reached = step;
        else EXPECT_NEAR(camera->interStateLerpValue, 0.02f * step, 1e-5f);
    }
    EXPECT_EQ(reached, 51);
    EXPECT_EQ(camera->interStateLerpValue, 1);
    Step();
    EXPECT_FALSE(camera->isLerping);
    EXPECT_EQ(camera->interStateLerpValue, 0);
    EXPECT_EQ(camera->rotation.x, 20);
    EXPECT_EQ(camera->rotation.z, 0);
    ExpectNear(camera->transform()->localEulerAngles(), {20, 0, 0}, 1e-3f);
}

TEST_F(FollowCamera, ThePositionChasesItsTargetAtThePosesRatesPerAxis) {
    rider.player->SetState(State::Riding);
    camera->cameraState = State::Riding;
    tuning.ridingCamera.cameraPosition = {10, 10, -10};
    camera->ridingCamera = tuning.ridingCamera;
    Step();
    // Rates (2, 5, 2) at 0.02 s close 4 %, 10 % and 4 % of the gaps.
    ExpectNear(camera->position, {0.4f, 1.0f, -0.4f});
    Step();
    ExpectNear(camera->position, {0.4f + 9.6f * 0.04f, 1.0f + 9.0f * 0.1f, -0.4f - 9.6f * 0.04f});
    // The offset turns with the body, its height does not.
    rider.player->transform()->SetRotation(engine::Quat::Euler(0, 90, 0));
    camera->ridingCamera.cameraBlending = {50, 50, 50};  // snaps
    Step();
    ExpectNear(camera->position, {-10, 10, -10});
}

TEST_F(FollowCamera, YawFollowsTheRiderTheShortWayAcrossTheSeam) {
    rider.player->SetState(State::Riding);
    camera->cameraState = State::Riding;
    camera->rotation.y = 350;
    rider.player->transform()->SetRotation(engine::Quat::Euler(0, 10, 0));
    float last = 350;
    for (int i = 0; i < 30; ++i) {
        Step();
        float yaw = camera->rotation.y;
        EXPECT_GT(yaw, last);  // up through 360, never down through 180
        EXPECT_LT(yaw, 370.001f);
        last = yaw;
    }
    EXPECT_NEAR(std::fmod(last, 360.0f), 10, 1.5f);
}

TEST_F(FollowCamera, PosesFollowTheRidersStateAndReadyIsRigid) {
    rider.player->transform()->SetPosition({1, 0, 20});
    // (state, expected position once settled or snapped, expected rotation)
    rider.player->SetState(State::Win);
    camera->cameraState = State::Win;
    Step();
    ExpectNear(camera->position, {3, 3, 15});
    ExpectNear(camera->rotation, {10, 0, 5});
    // Entering Ready is immediate: no blend.
    rider.player->SetState(State::Ready);
    Step();
    EXPECT_EQ(camera->cameraState, State::Ready);
    ExpectNear(camera->position, {1, 3, 14});
    ExpectNear(camera->rotation, {16, 0, 0});
    // Lose is chased slowly (rate 1): after one step only 2 % of the way.
    rider.player->SetState(State::Lose);
    Step();
    EXPECT_TRUE(camera->isLerping);
    ExpectNear(camera->position, Vector3{1, 3, 14} + (Vector3{1, 6, 16} - Vector3{1, 3, 14}) * 0.02f);
}

TEST_F(FollowCamera, APortraitPictureShowsTheRoadAndTheRiderInsteadOfSky) {
    auto* view = camera->GetComponent<engine::Camera>();
    rider.player->SetState(State::Ready);
    // 16:9 takes the pose as it is.
    view->SetAspect(16.0f / 9.0f);
    Step();
    ExpectNear(camera->position, {0, 3, -6});
    ExpectNear(camera->rotation, {16, 0, 0});
    EXPECT_FLOAT_EQ(view->minHorizontalAspect, 16.0f / 9.0f);
    const engine::Vector3 ahead{0, 0, 10000};  // the horizon straight ahead
    const float landscapeHorizon = view->WorldToViewportPoint(ahead).y;

    // 9:16: the same pose with only the wider vertical angle put the horizon 0.58 up the picture
    // (42 % sky); the framed pose keeps it near the top and the rider in the lower half, with
    // the road's width across the rider still in the picture.
    view->SetAspect(9.0f / 16.0f);
    Step();
    const engine::Vector3 horizon = view->WorldToViewportPoint(ahead);
    const engine::Vector3 body = view->WorldToViewportPoint(rider.player->ChildPosition());
    EXPECT_GT(horizon.y, 0.75f) << "less than a quarter of the picture is sky";
    EXPECT_GT(horizon.y, landscapeHorizon);
    EXPECT_GT(body.y, 0.2f);
    EXPECT_LT(body.y, 0.5f);
    EXPECT_NEAR(body.x, 0.5f, 1e-3f);
    for (float side : {-3.5f, 3.5f}) {
        const float x =
            view->WorldToViewportPoint(rider.player->ChildPosition() + engine::Vector3{side, 0, 0}).x;
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_LT(view->minHorizontalAspect, 16.0f / 9.0f);
    EXPECT_GE(view->minHorizontalAspect, 1.0f);
}

TEST_F(FollowCamera, AStrikeSwitchesToTheSlowMotionPoseForRealSeconds) {
    Frames(1);  // first frame: takes the configured riding pose and the camera's place
    rider.player->SetState(State::Riding);
    camera->cameraState = State::Riding;
    camera->SlowMotionEffect(1);
    EXPECT_EQ(camera->ridingCamera.cameraPosition, tuning.slowMotionCamera.cameraPosition);
    engine::Time::SetTimeScale(0.2f);  // slowed game time does not stretch it
    Frames(55);
    EXPECT_EQ(camera->ridingCamera.cameraPosition, tuning.slowMotionCamera.cameraPosition);
    Frames(10);
    EXPECT_EQ(camera->ridingCamera.cameraPosition, tuning.ridingCamera.cameraPosition);
}

TEST_F(FollowCamera, AShakeFollowsItsCurveAndEndsWithoutAJump) {
    tuning.cameraShakeDuration = 0.5f;
    tuning.cameraShakeCurve = engine::AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    Frames(1);
    camera->position = {0, 5, 0};
    camera->transform()->SetPosition(camera->position);
    camera->ShakeCamera();
    float first = engine::Distance(camera->transform()->position(), camera->position);
    float largest = 0, lastOffset = 0;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        lastOffset = engine::Distance(camera->transform()->position(), camera->position);
        largest = std::max(largest, lastOffset);
    }
    EXPECT_LT(first, 0.1f);
    EXPECT_GT(largest, 0.05f);
    EXPECT_LE(largest, 1.0f + 1e-4f);
    EXPECT_LT(lastOffset, 0.1f);
}

TEST_F(FollowCamera, NothingHappensWithoutAPlayersRider) {
    camera->transform()->SetPosition({7, 7, 7});
    Frames(3);
    ExpectNear(camera->transform()->position(), {7, 7, 7});
}

class Controller : public GameplayTest {};

TEST_F(Controller, SmoothsTheDragTowardsSideMoveSpeedWhileHeldAndRiding) {
    Object* pad = Object::Create("Pad");
    auto* c = pad->AddComponent<Pel::PlayerController>();
    using PadState = Pel::PlayerController::State;
    // (pad state, rider riding, drag x, value before, value after one 0.02 s step)
    const struct {
        PadState state;
        bool riding;
        float drag, before, after;
    } cases[] = {
        {PadState::Hold, true, 5, 0, 0.06f},       // a drag of 5 counts as 1: target 3
        {PadState::Hold, true, -0.5f, 0, -0.03f},  // target -1.5
        {PadState::Hold, true, 0, 2, 1.96f},       // a still finger decays slowly
        {PadState::Up, true, 1, 2, 0},             // lifted: zero at once
        {PadState::Down, true, 1, 2, 0},           // the first frame of a press
        {PadState::Hold, false, 1, 2, 0},          // not riding
    };
    for (const auto& k : cases) {
        c->state = k.state;
        c->delta = {k.drag, 0};
        c->Value = k.before;
        c->Step(k.riding, 0.02f);
        EXPECT_NEAR(c->Value, k.after, 1e-6f) << static_cast<int>(k.state) << " " << k.drag;
    }
    // Held long enough, a full drag approaches 3, so the rider slides up to 9 units per step.
    c->state = PadState::Hold;
    c->delta = {1, 0};
    c->Value = 0;
    for (int i = 0; i < 2000; ++i)
        c->Step(true, 0.02f);
    EXPECT_NEAR(c->Value, 3, 1e-3f);

    // Its physics step reads the level's rider.
    RiderParts me = MakeRider("Me");
    Pel::Playground::SetPlayer(me.player);
    c->Value = 1;
    Frames(2);
    EXPECT_EQ(c->Value, 0);  // the rider is still Ready
    me.player->SetState(State::Riding);
    for (int i = 0; i < 3; ++i) {
        c->state = PadState::Hold;  // the pad's own frame step sees no finger and lets go
        Frames(1);
    }
    EXPECT_GT(c->Value, 0);
}

TEST_F(Controller, KeysAndSticksSteerAsADragHeldWithTheSameSmoothing) {
    Object* pad = Object::Create("Pad");
    auto* c = pad->AddComponent<Pel::PlayerController>();
    using PadState = Pel::PlayerController::State;
    Tavrik::InputManager::Joystick& stick = Tavrik::InputManager::JoystickLeft;
    // (stick pressed, stick x, pad state, pad drag, value before, value after one 0.02 s step)
    const struct {
        bool pressed;
        float x;
        PadState state;
        float drag, before, after;
    } cases[] = {
        {true, 1, PadState::Up, 0, 0, 0.06f},      // a held key: a full drag held (target 3)
        {true, -1, PadState::Up, 0, 1, 0.92f},     // the other way, from a value of 1
        {true, 0.5f, PadState::Up, 0, 0, 0.03f},   // a stick half pushed: half the target
        {true, 1, PadState::Hold, -1, 0, -0.06f},  // a finger on the pad wins over the keys
        {false, 1, PadState::Up, 0, 2, 0},         // released: zero at once
        {true, 0, PadState::Up, 0, 2, 0},          // pressed but centred: no steering
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pressed << " " << k.x << " " << static_cast<int>(k.state));
        pel::testing::ResetInput();
        if (k.pressed) stick.OnPointerDown();
        stick.horizontalValue = k.x;
        c->state = k.state;
        c->delta = {k.drag, 0};
        c->Value = k.before;
        c->Step(true, 0.02f);
        EXPECT_NEAR(c->Value, k.after, 1e-6f);
    }
    // Held, a key follows exactly the curve of a full drag held.
    pel::testing::ResetInput();
    stick.OnPointerDown();
    stick.horizontalValue = 1;
    auto* dragged = Object::Create("Pad2")->AddComponent<Pel::PlayerController>();
    dragged->state = PadState::Hold;
    dragged->delta = {1, 0};
    c->state = PadState::Up;
    c->Value = dragged->Value = 0;
    for (int i = 0; i < 100; ++i) {
        c->Step(true, 0.02f);
        dragged->Step(true, 0.02f);
        ASSERT_EQ(c->Value, dragged->Value) << i;
    }
    c->Step(false, 0.02f);  // the rider no longer rides
    EXPECT_EQ(c->Value, 0);
}

}  // namespace
