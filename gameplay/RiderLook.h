#pragma once
// The living parts of a rider's look, on the rider object next to its Player:
// - the wheels turn with the distance the rider covers along its heading;
// - the blob shadow stays on the road under the body, shrinking while the body is in the air;
// - the model flashes white for a moment when the rider loses health;
// - a knock-out holds the game for a few frames (hit-stop) when the player's rider is riding;
// - while the player's rider is boosted, speed lines streak in from the screen's edges and the
//   main camera's field of view widens by `boostFovKick` degrees.
// Nothing here changes what the rider does; it only reads the rider and moves its visuals.
// The wheels' turn and the shadow's place are worked out every frame and put on their objects
// just before a picture is drawn (nothing else looks at them).

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace engine {
class MeshRenderer;
}

namespace Pel {

class Player;

class RiderLook : public engine::Component {
public:
    engine::Ref<engine::Transform> frontWheel;
    engine::Ref<engine::Transform> rearWheel;
    float wheelRadius = 0.33f;
    engine::Ref<engine::Transform> shadow;
    // Seconds of the white flash, and frames of hit-stop on a knock-out.
    float flashSeconds = 0.14f;
    int hitStopFrames = 4;
    float boostFovKick = 7;

    PEL_FIELDS_DERIVED(engine::Component, frontWheel, rearWheel, wheelRadius, shadow, flashSeconds,
                       hitStopFrames, boostFovKick)

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // How white the model is now, 0 … 1 (for tests).
    float FlashAmount() const;
    float WheelAngle() const { return wheelAngle_; }
    // How much of the boost look shows now, 0 … 1 (for tests).
    float BoostAmount() const { return boostShown_; }

private:
    void SetFlash(float amount);
    void UpdateBoostLook();
    static void StepHitStop();  // writes the hit-stop's due speed changes
    void PlaceDue();            // the wheels' turn and the shadow's place the last frame made
    static void PlaceAllDue();  // of every enabled look (before a picture)

    Player* player_ = nullptr;
    engine::Vector3 lastPosition_{0, 0, 0};
    bool hasLast_ = false;
    float wheelAngle_ = 0;
    int lastHealth_ = -1;
    float flashLeft_ = 0;
    float flashShown_ = 0;
    struct Tinted {
        engine::Ref<engine::MeshRenderer> renderer;
        engine::Color color;
    };
    std::vector<Tinted> tinted_;
    engine::Vector3 shadowScale_{1, 1, 1};
    bool wheelsDue_ = false;  // wheelAngle_ not yet put on the wheels
    bool shadowDue_ = false;  // shadowPosition_ and shadowSize_ not yet put on the shadow
    engine::Vector3 shadowPosition_{0, 0, 0}, shadowSize_{1, 1, 1};
    float boostShown_ = 0;
    float fovAtRest_ = 0;
    static int hitStopLeft_;
    static float hitStopRestore_;
    static bool hitStopStartDue_, hitStopEndDue_;  // speed changes not yet written
};

}  // namespace Pel
