#pragma once
// A physics body on a scene object. The body's shape is made of the solid colliders on its
// object and below it (down to the next Rigidbody). A dynamic body falls under gravity and
// is pushed by contacts and forces; a kinematic body goes only where code puts it.
//
// Transforms and the body stay in step both ways: moving the object (or a parent) by code
// places the body there before the next physics step, keeping its velocity; after the step
// the body's pose is written to the transform. So code may set a body's sideways and forward
// position every step while physics keeps its height.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class Collider;
class PhysicsWorld;

class Rigidbody;
namespace physics_internal {
struct BodyState;
Transform* TransformOf(const Rigidbody* b);
}

// How AddForce applies its vector.
enum class ForceMode {
    Force,           // newtons over the next step (mass-dependent)
    Acceleration,    // metres per second² over the next step (mass-independent)
    Impulse,         // an instantaneous change of momentum, kg·m/s (mass-dependent)
    VelocityChange,  // an instantaneous change of velocity, m/s (mass-independent)
};

// Axes a body may not move along or turn about (world axes), combinable with |.
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flags)) != 0;
}

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    // Kilograms, > 0 (smaller values are raised to 1e-7). Default 1.
    float mass() const { return mass_; }
    void SetMass(float kg);
    // Linear and angular drag, per second, >= 0. Defaults 0 and 0.05.
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    // Whether world gravity pulls the body. Default true.
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    // A kinematic body is moved only by code and pushes dynamic bodies. Default false.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool kinematic);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints c);
    // All three rotation axes frozen.
    bool freezeRotation() const;
    void SetFreezeRotation(bool freeze);

    // Metres per second, world axes.
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    // Radians per second about world axes.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);

    // The body's pose (the transform's, once synchronised). Setting it moves the object
    // too, at once, as a teleport.
    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    // Same as SetPosition/SetRotation (a kinematic body gets the velocity that reaches the
    // new pose over the next step).
    void MovePosition(Vector3 p) { SetPosition(p); }
    void MoveRotation(Quaternion q) { SetRotation(q); }

    // Applies `force` in world axes at the centre of mass. Impulse and VelocityChange act at
    // once; Force and Acceleration over the next step. Ignored on a kinematic body.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    // The same for turning, in world axes.
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void WakeUp();

    // The colliders that make up this body (while it is enabled).
    const std::vector<Collider*>& attachedColliders() const { return colliders_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
        v("mass", mass_);
        v("drag", drag_);
        v("angularDrag", angularDrag_);
        v("useGravity", useGravity_);
        v("isKinematic", isKinematic_);
        v("constraints", constraints_);
    }

private:
    friend class PhysicsWorld;
    friend class Collider;
    friend Transform* physics_internal::TransformOf(const Rigidbody* b);
    void MarkStructureChanged();
    // Builds the body if it is registered and out of date; true when it exists in the world.
    bool Live();

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;

    // Runtime state, owned by the physics world while registered (worldIndex_ >= 0).
    int worldIndex_ = -1;               // position in the world's body list
    uint32_t id_ = 0;                   // registration serial (colliders of one body share it)
    std::vector<Collider*> colliders_;  // registered colliders whose owner is this body
    uint32_t syncedVersion_ = 0;        // transform version the body pose was taken from
    Transform* syncTransform_ = nullptr;  // its object's, while registered (read every step)
    bool structureDirty_ = true;        // shape, mass or flags must be rebuilt
    Vector3 pendingVelocity_{0, 0, 0};  // set before the body exists in the world
    Vector3 pendingAngularVelocity_{0, 0, 0};
    std::unique_ptr<physics_internal::BodyState> state_;
};

}  // namespace engine
