#pragma once
// The rider: the component of the player's rider and of every bot (a bot is the same rider
// with a Bot component on its object).
//
// Shape of a rider object (set on its template):
//   the rider object: on the road's centre line, facing along the road (moved by Move);
//   childObject: offset sideways from the centre line; carries the physics body, the collider
//     with the CollisionController and the reach and touch trigger zones;
//   visual: the visible model, tilted by lean and pitch, with its animator;
//   weapons in both hands, the accelerator and ready-to-attack effects, damage and death
//   particles, and one health-bar object per health point.
//
// Motion is driven from outside once per physics step: the playing screen moves the player's
// rider, each bot moves its own. Combat, pick-ups and collisions call the damage, weapon,
// heal, speed-change and knock-back operations. All on the main thread.

#include <cmath>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "gameplay/EngineLinks.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Road.h"
#include "gameplay/Spline.h"

namespace Pel {

class Bot;
class Weapon;

class Player : public engine::Component {
public:
    enum class StateMode { Ready = 0, Riding = 1, Boss = 2, Lose = 3, Win = 4 };

    // Raised by SetState after the change.
    engine::Event<StateMode> OnStateChanged;
    // Set on the template, with childObject, healthBars and health (private, read through
    // ChildObject, HealthBars and Health); the field list below names them all.
    // characterAnimator: parameters used: float "Blend"; triggers "Attack", "Damage", "Death".
    engine::Ref<engine::Animator> characterAnimator;
    engine::Ref<engine::Transform> visual;
    engine::Ref<engine::Object> rightHandWeapon;
    engine::Ref<engine::Object> leftHandWeapon;
    engine::Ref<engine::Object> acceleratorEffectObject;
    ComponentLink<engine::ParticleSystem> damageParticle;
    ComponentLink<engine::ParticleSystem> deathParticle;
    engine::Ref<engine::Object> readyToAttackEffect;
    // Runtime only, like the private state below: not in the field list, so neither read from
    // templates, copied into clones nor dumped.
    engine::Vector3 lastFramePosition{0, 0, 0};       // child's world position at the last tilt
    engine::Vector3 lastFrameLocalPosition{0, 0, 0};  // child's local position after the last sideways move
    Tavrik::Spline::Section::Point point{0, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};  // at forwardPosition

    PEL_FIELDS_DERIVED(engine::Component, characterAnimator, healthBars, visual, childObject, rightHandWeapon,
                       leftHandWeapon, acceleratorEffectObject, damageParticle, deathParticle,
                       readyToAttackEffect, health)

    // Read access.
    StateMode State() const { return state; }
    const std::vector<engine::Ref<engine::Object>>& HealthBars() const { return healthBars.items; }
    // The playing screen hands the player's rider its own display list.
    void SetHealthBars(std::vector<engine::Ref<engine::Object>> bars) { healthBars.items = std::move(bars); }
    engine::Transform* ChildObject() const { return childObject.Get(); }
    const Info::Player& Model() const { return model; }
    float Boost() const { return boost; }
    int Health() const { return health; }
    bool IsReadyToAttack() const { return isReadyToAttck; }
    int DamagePower() const { return damagePower; }
    int WeaponDurability() const { return weaponDurability; }
    bool IsControllerActive() const { return isControllerActive; }
    float ForwardPosition() const { return forwardPosition; }
    float HitForceValue() const { return hitForceValue; }

    // Direct writes of one value, no event and no display update (a rider built in code as a
    // template would be, or put into a given situation by a test or a benchmark).
    void SetChildObject(engine::Transform* child) { childObject = child; }
    void SetHealth(int value) { health = value; }
    void SetBoost(float value) { boost = value; }
    void SetDamagePower(int value) { damagePower = value; }
    void SetWeaponDurability(int value) { weaponDurability = value; }
    void SetForwardPosition(float distance) { forwardPosition = distance; }

    // World position of the child object (the body).
    engine::Vector3 ChildPosition() const;
    // The rider's object carries a Bot component.
    bool IsBot() const;

    // Stores the set-up; returns this rider.
    Player* Setup(const Info::Player& info);
    // Stores the state, then raises OnStateChanged.
    void SetState(StateMode newState);
    // Once per physics step: forward along the road by boost × speed × step, sideways by the
    // controller value (plus a knock-back push), then the visual tilt. Only while Riding or Win.
    void Move(float controllerValue, float speed);
    // Puts the body at sideways offset x (y, z kept) and remembers it as the lane.
    void SetHorizontalPosition(float x);
    // Health never drops below 0; at 0 the player's rider loses.
    void TakeDamage(int damage);
    // Health never rises above the number of health bars (and a heal never lowers it).
    void Heal(int amount);
    // 0: rest; ±0.5: ready (weapon towards the other rider); ±1: strike.
    void SetAttackPose(float blendValue);
    void ActivateWeapon(const Weapon& weapon);
    void ConsumeWeapon(int amount);
    void ResetWeapon(bool isActive, bool isRight);
    // Starts a speed change (IChangeSpeed) on this rider.
    void ChangeSpeed(float speedFactor, float duration, bool isIncreasingDamagePower);
    // Locks the controller and pushes the rider sideways for `duration` seconds.
    void DisableController(bool isRight, float duration);
    void Die();

    // The speed change: boost = speedFactor for `duration` real seconds, then eases back to 1
    // over 0.5 s. Several may run at once; the latest write holds.
    engine::Routine IChangeSpeed(float speedFactor, float duration, bool isIncreasingDamagePower);
    engine::Routine IdisableControllor(float duration);
    engine::Routine IAddHitForce(bool isRight, float duration);

    void Start() override;

private:
    friend class Bot;

    void MoveVerticaly(float speed);
    void MoveHorizontaly(float v);
    void RotateVisual(float v);
    void LookToward();
    void MoveToward();
    void SetHealthbar();
    void TempLose();
    void DiactivateWeapon() { ResetWeapon(false, false); }
    void ResetReadyToAttack() { isReadyToAttck = false; }
    void PlayOwnSound(const std::string& clip);
    engine::Routine DistroyAfterSeconds(float seconds);
    engine::Routine CallAfter(float seconds, void (Player::*method)());

    // Read through the accessors above. In the field list: childObject (the sideways-moving
    // body), healthBars (one object per health point) and health; the rest is runtime only.
    StateMode state = StateMode::Ready;
    ObjectRefs healthBars;
    engine::Ref<engine::Transform> childObject;
    Info::Player model;
    float boost = 1;                 // speed multiplier
    int health = 3;                  // 0 .. number of health bars
    bool isReadyToAttck = false;     // holds a ready or striking pose
    int damagePower = 1;             // damage of one strike; weapons raise it to at most 3
    int weaponDurability = 0;        // strikes left with the held weapon, never below 0
    bool isControllerActive = true;  // false while knocked off balance
    float hitForceValue = 0;         // sideways push added to the controller value during a knock-back
    float forwardPosition = 0;       // distance along the road

    engine::Ref<Bot> bot_;                            // set by the Bot component on this object
    Road::Cursor roadCursor_;                         // where the last road query landed
    engine::Quaternion pendingRotation_{1, 0, 0, 0};  // LookToward's heading, applied by MoveToward
    // The road's directions pendingRotation_ was made from (none at first: NaN).
    engine::Vector3 lookForward_{NAN, NAN, NAN}, lookUpward_{NAN, NAN, NAN};
    float tiltPitch_ = 0, tiltRoll_ = 0;           // the visual tilt last made, in degrees
    engine::Quaternion tiltRotation_{1, 0, 0, 0};  // Euler(tiltPitch_, 0, tiltRoll_)
    // The animator whose "Blend" this rider set last, and the value (only riders set it).
    const engine::Animator* blendAnimator_ = nullptr;
    float blendSet_ = 0;
};

}  // namespace Pel
