#include "engine/physics/Rigidbody.h"

#include "engine/core/Time.h"

#include <algorithm>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

PEL_REGISTER_TYPE(Rigidbody, "Rigidbody");

using namespace physics_internal;

Rigidbody::Rigidbody() = default;

// An unregistered body skips the call, which also keeps Instance() from creating the world just to
// remove nothing.
Rigidbody::~Rigidbody() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveBody(this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Instance().AddBody(this); }
void Rigidbody::OnDisable() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveBody(this);
}
void Rigidbody::OnDestroy() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveBody(this);
}

void Rigidbody::MarkStructureChanged() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().BodyChanged(this);
}

void Rigidbody::SetMass(float kg) {
    mass_ = kg;
    MarkStructureChanged();
}
void Rigidbody::SetDrag(float d) {
    drag_ = d;
    MarkStructureChanged();
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = d;
    MarkStructureChanged();
}
// Returns early on an unchanged value, so code may set the flag every frame without marking the
// body for a rebuild.
void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    MarkStructureChanged();
}
void Rigidbody::SetIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    MarkStructureChanged();
}
void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    constraints_ = c;
    MarkStructureChanged();
}
// All three bits must be set: with only X and Y frozen the masked value is 0x30, not 0x70, and the
// answer is false.
bool Rigidbody::freezeRotation() const {
    return (constraints_ & RigidbodyConstraints::FreezeRotation) == RigidbodyConstraints::FreezeRotation;
}
// Position bits are kept: FreezePositionY alone (4) becomes 0x74 when frozen and 4 again when
// freed. Freeing also clears rotation axes that were frozen one by one.
void Rigidbody::SetFreezeRotation(bool freeze) {
    uint32_t c = static_cast<uint32_t>(constraints_);
    uint32_t r = static_cast<uint32_t>(RigidbodyConstraints::FreezeRotation);
    SetConstraints(static_cast<RigidbodyConstraints>(freeze ? (c | r) : (c & ~r)));
}

// state_ is read only after EnsureBody, which may have built the Bullet object during this very
// call.
bool Rigidbody::Live() {
    if (worldIndex_ < 0) return false;
    PhysicsWorld::Instance().EnsureBody(this);
    return state_ && state_->body;
}

Vector3 Rigidbody::velocity() const {
    if (state_ && state_->body) return FromBt(state_->body->getLinearVelocity());
    return pendingVelocity_;
}
void Rigidbody::SetVelocity(Vector3 v) {
    if (btRigidBody* b = Live() ? state_->body.get() : nullptr; b && !isKinematic_) {
        // setLinearVelocity does not apply the axis factors itself. With a factor of (1, 0, 1), a
        // velocity of (3, 5, 2) is stored as (3, 0, 2).
        b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
        if (v != Vector3(0)) b->activate(true);
    } else {
        pendingVelocity_ = v;
    }
}
Vector3 Rigidbody::angularVelocity() const {
    if (state_ && state_->body) return FromBt(state_->body->getAngularVelocity());
    return pendingAngularVelocity_;
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (btRigidBody* b = Live() ? state_->body.get() : nullptr; b && !isKinematic_) {
        b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
        if (w != Vector3(0)) b->activate(true);
    } else {
        pendingAngularVelocity_ = w;
    }
}

Vector3 Rigidbody::position() const { return transform()->position(); }
void Rigidbody::SetPosition(Vector3 p) {
    transform()->SetPosition(p);
    if (worldIndex_ >= 0) PhysicsWorld::Instance().EnsureBody(this);
}
Quaternion Rigidbody::rotation() const { return transform()->rotation(); }
void Rigidbody::SetRotation(Quaternion q) {
    transform()->SetRotation(q);
    if (worldIndex_ >= 0) PhysicsWorld::Instance().EnsureBody(this);
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (isKinematic_) return;
    btRigidBody* b = Live() ? state_->body.get() : nullptr;
    if (!b) {
        // Not in the world yet (disabled): instantaneous changes are kept for when it is.
        if (mode == ForceMode::VelocityChange) pendingVelocity_ += f;
        else if (mode == ForceMode::Impulse) pendingVelocity_ += f / std::max(mass_, 1e-7f);
        return;
    }
    btVector3 v = ToBt(f);
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(v);
            break;
        case ForceMode::Acceleration:
            b->applyCentralForce(v / b->getInvMass());
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(v);
            break;
        case ForceMode::VelocityChange:
            b->setLinearVelocity(b->getLinearVelocity() + v * b->getLinearFactor());
            break;
    }
    b->activate(true);
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (isKinematic_) return;
    btRigidBody* b = Live() ? state_->body.get() : nullptr;
    if (!b) return;
    btVector3 v = ToBt(t);
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(v);
            break;
        // Written as a velocity, so no inertia is needed: 10 rad/s² with a step of 0.02 s adds 0.2
        // rad/s.
        case ForceMode::Acceleration:
            // Reached by the end of the next step, as a torque of inertia × t would.
            b->setAngularVelocity(b->getAngularVelocity() +
                                  v * Time::fixedDeltaTime() * b->getAngularFactor());
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(v);
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + v * b->getAngularFactor());
            break;
    }
    b->activate(true);
}

// Only looks and builds nothing; a body still waiting to enter the world counts as awake.
bool Rigidbody::IsSleeping() const {
    if (!state_ || !state_->body || !state_->inWorld) return false;
    return state_->body->getActivationState() == ISLAND_SLEEPING;
}
void Rigidbody::WakeUp() {
    if (Live()) state_->body->activate(true);
}

}  // namespace engine
