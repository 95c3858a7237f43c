/*
 * Each physics step turns the rider's state into a camera position and Euler angles, held in two
 * fields and then written to the transform. The state blend advances first, because the pose step
 * reads its result. The state then picks a pose, Framed adapts it to the picture's shape, and the
 * fields snap to it in Ready or chase it otherwise. Two routines run beside this: the shake
 * displaces just the transform, while slow motion swaps the Riding pose.
 */
#include "gameplay/PlayerCamera.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/Playground.h"

namespace Pel {

using engine::Vector3;
using engine::Mathf::Clamp01;

PEL_REGISTER_TYPE(PlayerCamera, "Pel.PlayerCamera");

PlayerCamera* PlayerCamera::Main() {
    engine::Camera* camera = engine::Camera::main();
    return camera ? camera->GetComponent<PlayerCamera>() : nullptr;
}

float PlayerCamera::Portrait() const {
    const engine::Camera* camera = GetComponent<engine::Camera>();
    const float a = camera ? camera->aspect() : kFramedAspect;
    // A square picture gives (1.778 - 1) / (1.778 - 0.5625) = 0.64; one wider than 16:9 goes
    // negative and clamps to 0.
    return Clamp01((kFramedAspect - a) / (kFramedAspect - 1.0f / kFramedAspect));
}

Model::CameraDetail PlayerCamera::Framed(const Model::CameraDetail& pose) const {
    const float t = Portrait();
    Model::CameraDetail p = pose;
    p.cameraPosition.y += t * kPortraitRaise;
    p.cameraPosition.z += t * kPortraitCloser;
    p.cameraRotation.x += t * kPortraitPitch;
    return p;
}

void PlayerCamera::FrameAspect() {
    if (engine::Camera* camera = GetComponent<engine::Camera>())
        camera->minHorizontalAspect =
            kFramedAspect + (kPortraitHorizontalAspect - kFramedAspect) * Portrait();
}

void PlayerCamera::Start() {
    FrameAspect();
    ridingCamera = Host::Gameplay().ridingCamera;
    // A chase eases from these values, so they begin at the placed pose and not at the origin.
    position = transform()->localPosition();
    rotation = transform()->localEulerAngles();
}

void PlayerCamera::FixedUpdate() {
    Player* rider = Playground::Player();
    if (!rider) return;
    Step(*rider, engine::Time::fixedDeltaTime());
}

void PlayerCamera::Step(const Player& rider, float dt) {
    FrameAspect();
    SetInterStateLerpValue(rider.State(), dt);
    SetCameraPosition(rider, dt);
    transform()->SetLocalPosition(position);
    transform()->SetLocalEulerAngles(rotation);
}

void PlayerCamera::SetInterStateLerpValue(Player::StateMode riderState, float dt) {
    if (cameraState == riderState) {
        isLerping = false;
        interStateLerpValue = 0;
        return;
    }
    isLerping = true;
    // The min makes the last value exactly 1, so the equality test below holds. isLerping stays
    // true for that step, and the next one clears it.
    interStateLerpValue = std::min(1.0f, interStateLerpValue + dt / Host::Gameplay().interStateBlendDuration);
    if (interStateLerpValue == 1) cameraState = riderState;
}

void PlayerCamera::SetCameraPosition(const Player& rider, float dt) {
    const Model::Gameplay& g = Host::Gameplay();
    switch (rider.State()) {
        case Player::StateMode::Ready:
            SetStaticCamera(rider, Framed(g.readyCamera));
            break;
        case Player::StateMode::Riding:
            SetDynamicCamera(rider, Framed(ridingCamera), dt);
            break;
        case Player::StateMode::Boss:
            SetDynamicCamera(rider, Framed(g.bossCamera), dt);
            break;
        case Player::StateMode::Lose:
            SetDynamicCamera(rider, Framed(g.loseCamera), dt);
            break;
        case Player::StateMode::Win:
            SetDynamicCamera(rider, Framed(g.winCamera), dt);
            break;
    }
}

void PlayerCamera::SetStaticCamera(const Player& rider, const Model::CameraDetail& pose) {
    position = rider.ChildPosition() + pose.cameraPosition;
    rotation = pose.cameraRotation;
    // Marks the state as reached at once, so the next step in Ready clears any blend left over.
    cameraState = Player::StateMode::Ready;
}

void PlayerCamera::SetDynamicCamera(const Player& rider, const Model::CameraDetail& pose, float dt) {
    const engine::Transform* body = rider.ChildObject();
    if (!body) body = rider.transform();
    // The offset turns with the body; its height does not.
    Vector3 target = body->TransformPoint(pose.cameraPosition);
    target.y = body->position().y + pose.cameraPosition.y;
    // Each world axis closes its own share of the gap: a blending of 5 with a 0.02 s step closes
    // 10%. The clamp keeps a long step from overshooting.
    for (int a = 0; a < 3; ++a)
        position[a] += (target[a] - position[a]) * Clamp01(pose.cameraBlending[a] * dt);

    float yaw = engine::Mathf::LerpAngle(rotation.y, rider.transform()->eulerAngles().y,
                                         Clamp01(pose.cameraBlending.y * dt));
    Vector3 goal{pose.cameraRotation.x, yaw, pose.cameraRotation.z};
    // The fraction applies to the gap still left, not to the one at the start: at 0.5 half the
    // remainder closes in this step, at 1 the goal is met.
    if (isLerping) rotation = rotation + (goal - rotation) * interStateLerpValue;
    else rotation = goal;
}

void PlayerCamera::ShakeCamera() { StartRoutine(IShakeCamera()); }

void PlayerCamera::SlowMotionEffect(float duration) { StartRoutine(ISlowMotionEffect(duration)); }

engine::Routine PlayerCamera::IShakeCamera() {
    float elapsed = 0;
    while (elapsed < Host::Gameplay().cameraShakeDuration) {
        const Model::Gameplay& g = Host::Gameplay();
        elapsed += engine::Time::deltaTime();
        float amplitude = g.cameraShakeCurve.Evaluate(elapsed / g.cameraShakeDuration);
        // Offset from the computed position, not the current one, so shakes do not add up and the
        // next Step puts the camera back.
        transform()->SetPosition(position + engine::Random::insideUnitSphere() * amplitude);
        co_await engine::NextFrame();
    }
}

engine::Routine PlayerCamera::ISlowMotionEffect(float duration) {
    ridingCamera = Host::Gameplay().slowMotionCamera;
    co_await engine::WaitUnpausedSeconds(duration);
    ridingCamera = Host::Gameplay().ridingCamera;
}

}  // namespace Pel
