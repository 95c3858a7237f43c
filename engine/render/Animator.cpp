/*
 * Turns named parameters and triggers into a small state machine, and its state into rotations of
 * a body and two arms. The setters store values in params_; Step, run from LateUpdate, reads them
 * through remembered indices, advances the state and the smoothed blend, then calls Pose at once
 * or marks the pose as due. A due pose is applied by PoseDue before drawing, or when the animator
 * is disabled or returns to posing at once. Awake has to bind the parts first, because Pose and
 * Rebind work from the rest pose recorded there and skip parts not found.
 */
#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Time.h"
#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(Animator, "Animator");

namespace {
// 0 → 1 → 0 over t in [0, 1].
float Bump(float t) { return std::sin(Mathf::Clamp01(t) * Mathf::PI); }
// Fast at first, slowing towards the end: t = 0.5 already gives 0.75. Clamping holds the end value
// once t passes 1.
float EaseOut(float t) {
    t = Mathf::Clamp01(t);
    return 1 - (1 - t) * (1 - t);
}
}  // namespace

Animator::Param* Animator::Find(std::string_view name) {
    for (auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}
const Animator::Param* Animator::Find(std::string_view name) const {
    for (auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}
// Finds the parameter or appends it with value 0 and no trigger. The reference holds only until
// the next append, which may move the vector's storage.
Animator::Param& Animator::Get(std::string_view name) {
    if (Param* p = Find(name)) return *p;
    const int at = static_cast<int>(params_.size());
    if (name == "Blend") blendAt_ = at;
    else if (name == "Attack") attackAt_ = at;
    else if (name == "Damage") damageAt_ = at;
    else if (name == "Death") deathAt_ = at;
    params_.push_back({std::string(name)});
    return params_.back();
}

void Animator::SetFloat(std::string_view name, float value) {
    // NaN and infinities are stored as 0, which keeps them out of smoothBlend_, where a NaN would
    // never fade.
    Get(name).value = std::isfinite(value) ? value : 0.0f;
    // Zero leaves the side alone: after 0.5 and then 0, an attack still strikes with the right
    // arm.
    if (name == "Blend" && value != 0 && std::isfinite(value)) strikeSide_ = value > 0 ? 1.0f : -1.0f;
}
float Animator::GetFloat(std::string_view name) const {
    const Param* p = Find(name);
    return p ? p->value : 0.0f;
}
void Animator::SetBool(std::string_view name, bool value) { Get(name).value = value ? 1.0f : 0.0f; }
bool Animator::GetBool(std::string_view name) const { return GetFloat(name) != 0; }
void Animator::SetInteger(std::string_view name, int value) { Get(name).value = float(value); }
int Animator::GetInteger(std::string_view name) const { return int(GetFloat(name)); }
void Animator::SetTrigger(std::string_view name) { Get(name).trigger = true; }
void Animator::ResetTrigger(std::string_view name) {
    if (Param* p = Find(name)) p->trigger = false;
}
bool Animator::IsTriggerSet(std::string_view name) const {
    const Param* p = Find(name);
    return p && p->trigger;
}

bool Animator::ConsumeTrigger(int at) {
    if (at < 0 || !params_[static_cast<size_t>(at)].trigger) return false;
    params_[static_cast<size_t>(at)].trigger = false;
    return true;
}

const char* Animator::stateName() const {
    switch (state_) {
        case AnimatorState::Idle:
            return "Idle";
        case AnimatorState::Attack:
            return "Attack";
        case AnimatorState::Damage:
            return "Damage";
        case AnimatorState::Death:
            return "Death";
    }
    return "Idle";
}

void Animator::Bind(Part& part, const std::string& name) {
    // A part already found keeps its first rest pose; one whose transform is missing is searched
    // for again on the next call.
    if (part.bound && part.transform) return;
    part.bound = true;
    Transform* t = name.empty() || !transform() ? nullptr : transform()->Find(name);
    if (!t && transform()) {
        // Also look deeper than the direct path.
        for (Transform* c : gameObject()->GetComponentsInChildren<Transform>(true))
            if (c != transform() && c->gameObject()->name() == name) {
                t = c;
                break;
            }
    }
    part.transform = Ref<Transform>(t);
    if (t) {
        part.restPosition = t->localPosition();
        part.restRotation = t->localRotation();
        part.posedValid = false;
    }
}

void Animator::Awake() {
    Bind(body_, bodyName);
    Bind(rightArm_, rightArmName);
    Bind(leftArm_, leftArmName);
}

void Animator::OnEnable() { RenderList<Animator>::Add(this); }

void Animator::OnDisable() {
    // What the last frame made shows while the animator rests.
    PoseIfDue();
    // Must come after the pose above: PoseDue walks only this list, so a pose still waiting would
    // not be applied once the animator has left it.
    RenderList<Animator>::Remove(this);
}

void Animator::SetPoseWhenDrawn(bool on) {
    if (on) BeforeDraw::Add(&Animator::PoseDue);
    poseWhenDrawn_ = on;
    if (!on) PoseIfDue();
}

void Animator::PoseIfDue() {
    if (!poseDue_) return;
    poseDue_ = false;
    Pose();
}

void Animator::PoseDue() {
    for (Animator* a : RenderList<Animator>::All())
        a->PoseIfDue();
}

void Animator::Rebind() {
    // Dropped, or a waiting pose would overwrite the rest pose at the next picture. Parameter
    // values are kept; only triggers go.
    poseDue_ = false;
    for (Param& p : params_)
        p.trigger = false;
    state_ = AnimatorState::Idle;
    stateTime_ = 0;
    smoothBlend_ = 0;
    for (Part* part : {&body_, &rightArm_, &leftArm_})
        if (Transform* t = part->transform.Get()) {
            t->SetLocalPosition(part->restPosition);
            t->SetLocalRotation(part->restRotation);
        }
}

void Animator::Enter(AnimatorState s) {
    state_ = s;
    stateTime_ = 0;
}

void Animator::Step(float dt) {
    dt = std::max(0.0f, dt);
    stateTime_ += dt;
    // Death wins over everything and is final; a flinch interrupts a strike and the idle
    // pose; a strike starts from idle or after a flinch.
    if (state_ != AnimatorState::Death) {
        // At most one trigger is used per Step. An attack trigger set during a strike waits and
        // can start another after the return to idle, while a damage trigger during a flinch
        // restarts it.
        if (ConsumeTrigger(deathAt_)) Enter(AnimatorState::Death);
        else if (ConsumeTrigger(damageAt_)) Enter(AnimatorState::Damage);
        else if (state_ != AnimatorState::Attack && ConsumeTrigger(attackAt_)) Enter(AnimatorState::Attack);
    }
    if (state_ == AnimatorState::Attack && stateTime_ >= kAttackSeconds) Enter(AnimatorState::Idle);
    if (state_ == AnimatorState::Damage && stateTime_ >= kDamageSeconds) Enter(AnimatorState::Idle);
    float target =
        Mathf::Clamp(blendAt_ >= 0 ? params_[static_cast<size_t>(blendAt_)].value : 0.0f, -1.0f, 1.0f);
    // Closes part of the gap each Step: at dt = 1/60 it is a fifth, and from 1/12 s on the blend
    // lands on the target without overshooting.
    smoothBlend_ += (target - smoothBlend_) * Mathf::Clamp01(dt * 12.0f);
    // Copied so that a pose applied later strikes with the side of this Step, even if SetFloat
    // changes it in between.
    posedSide_ = strikeSide_;
    if (!applyPose) return;
    if (poseWhenDrawn_) poseDue_ = true;
    else Pose();
}

void Animator::LateUpdate() { Step(Time::deltaTime() * speed); }

const Quaternion& Animator::Part::Posed(Vector3 turn) {
    // Compared bit for bit: -0 and 0 make rotations that differ in the sign of a zero.
    if (!posedValid || !Vec3::SameBits(turn, angles)) {
        angles = turn;
        posed = restRotation * Quat::Euler(turn);
        posedValid = true;
    }
    return posed;
}

void Animator::Pose() {
    float lean = 0, bodyPitch = 0, bodyYaw = 0, drop = 0;
    float rightRaise = std::max(0.0f, smoothBlend_) * armRaiseAngle;
    float leftRaise = std::max(0.0f, -smoothBlend_) * armRaiseAngle;
    lean = -smoothBlend_ * leanAngle;
    switch (state_) {
        case AnimatorState::Idle:
            break;
        case AnimatorState::Attack: {
            // With armRaiseAngle 110 the swing goes from 110 at t = 0 through -22 at t = 0.5 to
            // -66 at the end; it replaces the blend's raise for the striking arm only.
            float t = stateTime_ / kAttackSeconds;
            // The arm swings from raised to forward and down; the body twists with it.
            float swing = armRaiseAngle * (1.0f - 1.6f * EaseOut(t));
            (posedSide_ > 0 ? rightRaise : leftRaise) = swing;
            bodyYaw = posedSide_ * 25.0f * Bump(t);
            break;
        }
        case AnimatorState::Damage:
            bodyPitch = -25.0f * Bump(stateTime_ / kDamageSeconds);
            break;
        case AnimatorState::Death: {
            float t = EaseOut(stateTime_ / kDeathSeconds);
            // Replaces the blend's lean instead of adding to it. EaseOut clamps, so the fallen
            // pose holds while stateTime_ keeps growing.
            lean = 90.0f * t;
            drop = 0.4f * t;
            rightRaise = leftRaise = 0;
            break;
        }
    }
    if (Transform* b = body_.transform.Get()) {
        b->SetLocalRotation(body_.Posed({bodyPitch, bodyYaw, lean}));
        b->SetLocalPosition(body_.restPosition - Vector3{0, drop, 0});
    }
    // Arms lift about their own x axis (negative pitch raises a forward-facing arm).
    if (Transform* r = rightArm_.transform.Get()) r->SetLocalRotation(rightArm_.Posed({-rightRaise, 0, 0}));
    if (Transform* l = leftArm_.transform.Get()) l->SetLocalRotation(leftArm_.Posed({-leftRaise, 0, 0}));
}

}  // namespace engine
