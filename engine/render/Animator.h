#pragma once
// A parameter-driven animator for character models. Code sets float, bool and integer
// parameters and fires triggers; the animator moves the model through procedural states,
// posing the named parts of its object every frame (after Update):
//
//   Idle    the "Blend" parameter in [-1, 1] leans the body and raises an arm: a positive
//           value the right arm, a negative one the left arm (0.5: ready to strike)
//   Attack  trigger "Attack": a strike with the arm last raised (0.35 s), then Idle
//   Damage  trigger "Damage": a flinch backwards (0.3 s), then Idle
//   Death   trigger "Death": a fall to the side that stays (until Rebind)
//
// Parts are found by name below the animator's object ("Body", "RightArm", "LeftArm" unless
// set) and posed relative to the pose they had when first seen; missing parts are skipped.
// A trigger stays set until a state change uses it or ResetTrigger clears it.
//
// An animator whose parts nothing but the picture reads (no collider, no code) may pose them
// when drawn (SetPoseWhenDrawn): its states still run every frame, and the pose the last frame
// made is applied just before a picture is drawn (or when the animator stops), so a run that
// never draws never poses.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace engine {

enum class AnimatorState { Idle, Attack, Damage, Death };

class Animator : public Component {
public:
    float speed = 1;
    std::string bodyName = "Body";
    std::string rightArmName = "RightArm";
    std::string leftArmName = "LeftArm";
    float leanAngle = 20;       // degrees of body roll at |Blend| = 1
    float armRaiseAngle = 110;  // degrees an arm lifts at |Blend| = 1
    bool applyPose = true;      // false: parameters and states only, nothing is moved

    PEL_FIELDS_DERIVED(Component, speed, bodyName, rightArmName, leftArmName, leanAngle, armRaiseAngle,
                       applyPose)

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;  // 0 when never set
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    AnimatorState state() const { return state_; }
    const char* stateName() const;
    float stateTime() const { return stateTime_; }
    // Back to Idle with every trigger cleared and the parts at their rest pose.
    void Rebind();
    // Advances by dt seconds (LateUpdate calls it with the frame's delta time × speed).
    void Step(float dt);

    // Off (the default): Step poses the parts at once. On: the pose waits for the next picture.
    void SetPoseWhenDrawn(bool on);
    bool PoseWhenDrawn() const { return poseWhenDrawn_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    static constexpr float kAttackSeconds = 0.35f;
    static constexpr float kDamageSeconds = 0.3f;
    static constexpr float kDeathSeconds = 0.6f;

private:
    struct Param {
        std::string name;
        float value = 0;
        bool trigger = false;
    };
    Param* Find(std::string_view name);
    const Param* Find(std::string_view name) const;
    Param& Get(std::string_view name);
    void Enter(AnimatorState s);
    void Pose();
    void PoseIfDue();
    static void PoseDue();  // every enabled animator's waiting pose (before a picture)

    struct Part {
        Ref<Transform> transform;
        Vector3 restPosition{0, 0, 0};
        Quaternion restRotation{1, 0, 0, 0};
        bool bound = false;
        // The last pose made (rest rotation turned by `angles`): a part mostly holds one pose
        // for many frames, and the rotation is then made once.
        Vector3 angles{0, 0, 0};
        Quaternion posed{1, 0, 0, 0};
        bool posedValid = false;
        // The rest rotation turned by Euler `angles` (degrees).
        const Quaternion& Posed(Vector3 angles);
    };
    void Bind(Part& part, const std::string& name);

    std::vector<Param> params_;  // never shrinks: indices stay
    // Where the parameters Step reads every frame are in params_ (-1: not set yet).
    int blendAt_ = -1, attackAt_ = -1, damageAt_ = -1, deathAt_ = -1;
    bool ConsumeTrigger(int at);  // the trigger at params_[at] (none: -1), cleared if it was set
    AnimatorState state_ = AnimatorState::Idle;
    float stateTime_ = 0;
    float smoothBlend_ = 0;
    float strikeSide_ = 1;  // +1 right arm, -1 left arm
    float posedSide_ = 1;   // strikeSide_ as of the last Step (what Pose strikes with)
    bool poseWhenDrawn_ = false;
    bool poseDue_ = false;  // a Step made a pose not applied yet
    Part body_, rightArm_, leftArm_;
};

}  // namespace engine
