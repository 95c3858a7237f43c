#pragma once
// The follow camera on the scene's main camera: frames the player's rider with the camera
// pose of the rider's state (rigidly in Ready, chasing smoothly otherwise), turns with the
// rider's heading, blends its tilt over a fixed time when the state changes, shakes when the
// player's rider is hurt and takes the slow-motion pose for a moment after the player strikes.
//
// The pose is computed in world coordinates and applied as the camera's local position and
// Euler angles: the camera sits at the top of the hierarchy (or under a parent at the origin).
// The poses frame a 16:9 landscape picture. In a narrower one (a phone held upright) the
// camera's vertical angle widens so that it still shows nearly as much sideways (all of it at
// 16:9, the sideways view of a square picture at 9:16), and the camera rises, comes closer
// and looks further down, in proportion to how far the shape is from 16:9 towards 9:16: the
// extra height shows the road ahead and the riders, not an empty sky above the horizon.

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "gameplay/GameplayModel.h"
#include "gameplay/Player.h"

namespace Pel {

class PlayerCamera : public engine::Component {
public:
    // The aspect the poses are tuned for; narrower pictures keep its horizontal view.
    static constexpr float kFramedAspect = 16.0f / 9.0f;
    // At 9:16: the narrowest sideways view kept (as an aspect, see Camera::minHorizontalAspect),
    // and how much higher (units), closer (units) and further down (degrees) every pose looks.
    static constexpr float kPortraitHorizontalAspect = 1.0f;
    static constexpr float kPortraitRaise = 2.5f;
    static constexpr float kPortraitCloser = 1.0f;
    static constexpr float kPortraitPitch = 18.0f;

    // Runtime only, so no field list (the poses come from the gameplay tuning): nothing here is
    // read from templates, copied into clones or dumped.
    engine::Vector3 position{0, 0, 0};                         // computed local position
    engine::Vector3 rotation{0, 0, 0};                         // computed local Euler angles, degrees
    Player::StateMode cameraState = Player::StateMode::Ready;  // the state whose pose is fully reached
    float interStateLerpValue = 0;  // 0 .. 1: progress of the tilt blend between two states
    bool isLerping = false;
    Model::CameraDetail ridingCamera;  // the Riding pose (the slow-motion pose during that effect)

    // The follow camera on the main camera, or null.
    static PlayerCamera* Main();

    void ShakeCamera();
    void SlowMotionEffect(float duration);
    engine::Routine IShakeCamera();
    engine::Routine ISlowMotionEffect(float duration);

    void Start() override;
    void FixedUpdate() override;

    // One physics step of the camera rules for the player's rider (what FixedUpdate runs).
    void Step(const Player& rider, float dt);

    // 0 in a 16:9 landscape picture (or a wider one), 1 in a 9:16 portrait one.
    float Portrait() const;

private:
    Model::CameraDetail Framed(const Model::CameraDetail& pose) const;
    void FrameAspect();
    void SetInterStateLerpValue(Player::StateMode riderState, float dt);
    void SetCameraPosition(const Player& rider, float dt);
    void SetStaticCamera(const Player& rider, const Model::CameraDetail& pose);
    void SetDynamicCamera(const Player& rider, const Model::CameraDetail& pose, float dt);
};

}  // namespace Pel
