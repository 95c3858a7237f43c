/*
 * Advances a rider along the road by distance and applies combat and boost effects to it through
 * short timed routines. Move turns the distance into a road pose for the rider object, shifts the
 * body inside it, then tilts the model from where the body ended up, so its three steps must keep
 * that order. The speed-change and knock-back routines leave the pose alone: they write boost,
 * hitForceValue and isControllerActive, which the next Move reads. Damage runs from TakeDamage
 * through the health bars to TempLose for the player's rider.
 */
#include "gameplay/Player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "gameplay/Bot.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayerCamera.h"
#include "gameplay/Road.h"
#include "gameplay/Weapon.h"

namespace Pel {

using engine::Vector3;
using engine::Mathf::Clamp;
using engine::Quat::identity;

PEL_REGISTER_TYPE(Player, "Pel.Player");

Vector3 Player::ChildPosition() const {
    engine::Transform* child = childObject.Get();
    return child ? child->position() : transform()->position();
}

// Relies on the link that the Bot component sets: until then a bot is treated as the player's
// rider.
bool Player::IsBot() const { return static_cast<bool>(bot_); }

Player* Player::Setup(const Info::Player& info) {
    model = info;
    return this;
}

void Player::SetState(StateMode newState) {
    state = newState;
    if (!OnStateChanged.Empty()) OnStateChanged.Invoke(newState);
}

void Player::Start() {
    // The start distance is the world z where the rider stands, so it must be placed before this
    // runs; later steps advance the stored distance and do not read the position back.
    forwardPosition = transform()->position().z;
    // Nothing but the picture looks at the model's parts (no collider, no rule): they are
    // posed when drawn.
    if (auto* a = characterAnimator.Get()) a->SetPoseWhenDrawn(true);
}

void Player::Move(float controllerValue, float speed) {
    if (state != StateMode::Riding && state != StateMode::Win) return;
    MoveVerticaly(speed);
    float k = (IsBot() || isControllerActive) ? 1.0f : 0.0f;
    // The push is added outside the factor k, so a knock-back still moves a rider whose controller
    // is locked.
    float v = k * controllerValue + hitForceValue;
    MoveHorizontaly(v);
    RotateVisual(v);
}

void Player::MoveVerticaly(float speed) {
    // With boost 1.5, speed 20 and a step of 0.02 s the rider gains 0.6. Reaching the road's end
    // puts it back at distance 0, and the overshoot is dropped.
    forwardPosition += boost * speed * engine::Time::fixedDeltaTime();
    if (forwardPosition >= Road::TotalLenght()) {
        point = Road::GetPoint(0, roadCursor_);
        forwardPosition = 0;
    } else {
        point = Road::GetPoint(forwardPosition, roadCursor_);
    }
    LookToward();
    MoveToward();
}

// LookToward and MoveToward set the rider object's pose together (one change of the tree).
// Along a straight the road's directions stay the same for many steps: the heading is made
// again only when they change (compared bit for bit, as a zero's sign reaches the rotation).
void Player::LookToward() {
    if (engine::Vec3::SameBits(point.forward, lookForward_) &&
        engine::Vec3::SameBits(point.upward, lookUpward_))
        return;
    lookForward_ = point.forward;
    lookUpward_ = point.upward;
    pendingRotation_ = engine::Quat::LookRotation(point.forward, point.upward);
}

void Player::MoveToward() {
    transform()->SetPositionAndRotation(point.position, pendingRotation_);
    if (engine::Transform* child = childObject.Get()) {
        Vector3 local = child->localPosition();
        // Sideways offset and height belong to the body, but progress along the road belongs to
        // the rider object, so a local z picked up from physics is cleared.
        if (local.z != 0) child->SetLocalPosition({local.x, local.y, 0});
    }
}

void Player::MoveHorizontaly(float v) {
    engine::Transform* child = childObject.Get();
    if (!child) return;
    Vector3 local = child->localPosition();
    // The height is taken from the current position, so physics can still lift or drop the body
    // while its lane is held.
    if (v == 0) {
        // Holds the rider in its lane against physics drift.
        Vector3 held{lastFrameLocalPosition.x, local.y, lastFrameLocalPosition.z};
        if (held != local) child->SetLocalPosition(held);
        return;
    }
    const Model::Gameplay& g = Host::Gameplay();
    float half = 0.5f * g.roadWidth;
    // No time factor is applied: sideMoveSpeed is the shift per call at controller value 1. With
    // roadWidth 8 the offset stays within -4 and 4.
    float x = Clamp(local.x + g.sideMoveSpeed * v, -half, half);
    lastFrameLocalPosition = {x, local.y, 0};
    child->SetLocalPosition(lastFrameLocalPosition);
}

void Player::RotateVisual(float v) {
    engine::Transform* vis = visual.Get();
    if (vis) {
        if (health != 0) {
            // A v of 0.1 leans the model by -4 degrees; from 0.25 on, the lean stays at -10.
            float roll = Clamp(v * -40.0f, -10.0f, 10.0f);
            Vector3 position = ChildPosition();
            Vector3 d = position - lastFramePosition;
            // The slope comes from the body's real movement since the last tilt, so jumps pitch
            // the model as well as hills. A rise of 1 over a run of 4 is about 0.245 rad, giving a
            // pitch of about -14 degrees.
            float climb = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
            float pitch = Clamp(climb * -57.2957763671875f, -20.0f, 20.0f);
            // Riders mostly hold one tilt for many steps: the rotation is made once for it.
            if (pitch != tiltPitch_ || roll != tiltRoll_) {
                tiltPitch_ = pitch;
                tiltRoll_ = roll;
                tiltRotation_ = engine::Quat::Euler(pitch, 0, roll);
            }
            const engine::Quaternion& tilt = tiltRotation_;
            if (tilt != vis->localRotation()) vis->SetLocalRotation(tilt);
            if (vis->localPosition() != Vector3{0, 0, 0}) vis->SetLocalPosition({0, 0, 0});
            lastFramePosition = position;
        } else if (vis->localRotation() != identity) {
            vis->SetLocalRotation(identity);
        }
    }
    // Undoes any turn of the body relative to the rider object; lean and pitch live in the visual
    // alone.
    if (engine::Transform* child = childObject.Get())
        if (child->localRotation() != identity) child->SetLocalRotation(identity);
}

void Player::SetHorizontalPosition(float x) {
    engine::Transform* child = childObject.Get();
    if (!child) return;
    Vector3 local = child->localPosition();
    local.x = x;
    child->SetLocalPosition(local);
    // Without this, the next Move with no sideways input would pull the body back to its old lane.
    lastFrameLocalPosition = local;
}

void Player::TakeDamage(int damage) {
    health = std::max(0, health - damage);
    if (health > 0)
        if (auto* p = damageParticle.Get()) p->Play();
    SetHealthbar();
    // A bot at zero health gets neither Die nor a state change from this method; just its bars are
    // updated.
    if (health == 0 && !IsBot()) {
        // Once: a rider already out does not open the lose screen again.
        if (state != StateMode::Lose) TempLose();
    } else if (!IsBot()) {
        if (PlayerCamera* camera = PlayerCamera::Main()) camera->ShakeCamera();
    }
    if (health > 0)
        if (auto* a = characterAnimator.Get()) a->SetTrigger("Damage");
}

void Player::SetHealthbar() {
    // With 3 bars and health 1, the bars at index 1 and 2 are hidden. The clamp keeps a negative
    // health from becoming a huge unsigned index.
    for (size_t i = std::max(0, health); i < healthBars.size(); ++i)
        if (engine::Object* bar = healthBars[i].Get()) bar->SetActive(false);
}

void Player::TempLose() {
    Die();
    // The state changes before the screen opens, so Move already ignores the rider and a further
    // hit cannot open the screen twice.
    SetState(StateMode::Lose);
    Host::OpenLoseScreen();
}

void Player::Die() {
    if (auto* p = deathParticle.Get()) p->Play();
    engine::Log::Info("die particle");
    if (auto* a = characterAnimator.Get()) a->SetTrigger("Death");
    // The player's rider is not destroyed, so its object remains after the loss.
    if (IsBot()) StartRoutine(DistroyAfterSeconds(2));
}

engine::Routine Player::DistroyAfterSeconds(float seconds) {
    co_await engine::WaitSeconds(seconds);
    engine::Destroy(gameObject());
}

void Player::Heal(int amount) {
    int cap = static_cast<int>(healthBars.size());
    // A heal never lowers health (a rider without bars keeps what it has).
    health = std::max(health, std::min(cap, health + amount));
    if (health >= 1 && health - 1 < cap)
        if (engine::Object* bar = healthBars[health - 1].Get()) bar->SetActive(true);
    if (!IsBot()) PlayOwnSound(Factory::Sounds().heal);
}

void Player::SetAttackPose(float blendValue) {
    isReadyToAttck = blendValue != 0;
    float magnitude = std::fabs(blendValue);
    engine::Animator* animator = characterAnimator.Get();
    // Bots set their pose every step, mostly to the value it already has.
    auto setBlend = [&](float value) {
        // The animator is compared along with the value, so a replaced animator receives its blend
        // even when the number is unchanged.
        if (animator == blendAnimator_ && value == blendSet_) return;
        animator->SetFloat("Blend", value);
        blendAnimator_ = animator;
        blendSet_ = value;
    };
    // A strike leaves the weapon as the previous pose showed it and keeps isReadyToAttck true
    // until the delayed reset. A blend of 0.5 shows the right-hand weapon, -0.5 the left.
    if (magnitude == 1) {
        if (animator) {
            animator->SetTrigger("Attack");
            setBlend(0);
        }
        StartRoutine(CallAfter(0.5f, &Player::ResetReadyToAttack));
    } else {
        if (animator) setBlend(blendValue);
        // The weapon shows in the hand towards the pose; at rest or without strikes left, none.
        ResetWeapon(weaponDurability > 0 && blendValue != 0, blendValue > 0);
    }
    if (engine::Object* effect = readyToAttackEffect.Get()) {
        bool show = magnitude == 0.5f && IsBot();
        if (effect->activeSelf() != show) effect->SetActive(show);
    }
}

engine::Routine Player::CallAfter(float seconds, void (Player::*method)()) {
    co_await engine::WaitSeconds(seconds);
    (this->*method)();
}

void Player::ResetWeapon(bool isActive, bool isRight) {
    auto show = [](const engine::Ref<engine::Object>& o, bool on) {
        if (engine::Object* obj = o.Get())
            if (obj->activeSelf() != on) obj->SetActive(on);
    };
    show(rightHandWeapon, isActive && isRight);
    show(leftHandWeapon, isActive && !isRight);
}

void Player::ActivateWeapon(const Weapon& weapon) {
    ResetWeapon(true, true);
    if (!IsBot()) PlayOwnSound(Factory::Sounds().weapon);
    // Power adds up to the cap, so 2 plus a weapon of 2 gives 3, while durability is replaced by
    // the new weapon's.
    damagePower = std::min(3, damagePower + weapon.DamagePower());
    weaponDurability = weapon.Durability();
}

void Player::ConsumeWeapon(int amount) {
    weaponDurability = std::max(0, weaponDurability - amount);
    if (weaponDurability <= 0) {
        // Damage falls back at once, but the weapon stays visible for another half second, so the
        // last strike is still seen with it.
        damagePower = 1;
        StartRoutine(CallAfter(0.5f, &Player::DiactivateWeapon));
    }
}

void Player::ChangeSpeed(float speedFactor, float duration, bool isIncreasingDamagePower) {
    StartRoutine(IChangeSpeed(speedFactor, duration, isIncreasingDamagePower));
}

engine::Routine Player::IChangeSpeed(float speedFactor, float duration, bool isIncreasingDamagePower) {
    // Read once before the wait, so the amount taken away later equals the amount added.
    const int bonus = Host::Gameplay().acceleratorAdditionalDamage;
    boost = speedFactor;
    if (isIncreasingDamagePower && !IsBot()) damagePower += bonus;
    if (speedFactor > 1) {
        if (engine::Object* effect = acceleratorEffectObject.Get()) effect->SetActive(true);
        if (!IsBot()) PlayOwnSound(Factory::Sounds().accelerator);
    }
    if (!IsBot() && speedFactor < 1) PlayOwnSound(Factory::Sounds().obstacle);

    co_await engine::WaitUnpausedSeconds(duration);  // a slow motion does not stretch it, a pause holds it

    // The floor matters when the weapon ran out during the boost: ConsumeWeapon has then already
    // set the power to 1, and subtracting the bonus would go below it.
    if (isIncreasingDamagePower && !IsBot()) damagePower = std::max(1, damagePower - bonus);
    if (speedFactor > 1)
        if (engine::Object* effect = acceleratorEffectObject.Get()) effect->SetActive(false);

    // Ease back to normal speed over half a second.
    float t = 0;
    while (t < 0.5f) {
        // With speedFactor 2, t 0.25 gives 1.5. The loop can end short of 1, so the exact value is
        // written after it.
        boost = speedFactor + (1 - speedFactor) * t / 0.5f;
        co_await engine::NextFrame();
        t += engine::Time::deltaTime();
    }
    boost = 1;
}

void Player::DisableController(bool isRight, float duration) {
    StartRoutine(IdisableControllor(duration));
    StartRoutine(IAddHitForce(isRight, duration));
}

engine::Routine Player::IdisableControllor(float duration) {
    isControllerActive = false;
    co_await engine::WaitSeconds(duration);
    isControllerActive = true;
}

engine::Routine Player::IAddHitForce(bool isRight, float duration) {
    const float h = isRight ? Host::Gameplay().hitForce : -Host::Gameplay().hitForce;
    float t = 0;
    while (t < duration) {
        // The push fades linearly: half its strength remains at half the duration.
        hitForceValue = h * (1 - t / duration);
        co_await engine::NextFrame();
        t += engine::Time::deltaTime();
    }
    // Must be exactly 0, as MoveHorizontaly holds the lane on an exact comparison and a remainder
    // would keep the rider drifting.
    hitForceValue = 0;
}

void Player::PlayOwnSound(const std::string& clip) {
    if (!clip.empty()) Host::PlaySound(clip, 1);
}

}  // namespace Pel
