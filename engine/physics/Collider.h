#pragma once
// Colliders: the shapes of scene objects in the physics world. A collider moves with its
// object's transform. It belongs to the nearest Rigidbody on its own object or above it
// (`attachedRigidbody()`); without one it is static. Solid colliders of a body make up the
// body's shape; trigger colliders (`isTrigger`) never push anything and report overlaps:
// OnTriggerEnter / OnTriggerStay / OnTriggerExit (see PhysicsWorld.h for who receives them).
//
// Sizes are in the object's local units and follow its scale (a sphere takes the largest
// axis of the scale, a capsule's radius the larger of the two axes across it).

#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"
#include "engine/graphics/Mesh.h"
#include "engine/math/Math.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;

class Collider;
namespace physics_internal {
struct ColliderState;
Transform* TransformOf(const Collider* c);
}

// What a collider looks like to the physics world (its shape in its own object's frame).
struct ColliderShape {
    enum class Kind { None, Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::None;
    Vector3 center{0, 0, 0};
    Vector3 size{1, 1, 1};  // box: full edge lengths
    float radius = 0.5f;    // sphere, capsule
    float height = 2.0f;    // capsule: end to end, caps included
    int direction = 1;      // capsule axis: 0 = x, 1 = y, 2 = z
    const Mesh* mesh = nullptr;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // A trigger reports overlaps and takes no part in contacts. Default false.
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);

    // The body this collider belongs to (null for a static collider or while disabled).
    Rigidbody* attachedRigidbody() const { return body_; }
    // World-space box around the collider as it stands now.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
        v("isTrigger", isTrigger_);
    }

    // The shape in the object's frame (used by the physics world).
    virtual ColliderShape Shape() const = 0;

protected:
    // Rebuilds the collider's physics shape before the next step or query.
    void MarkShapeChanged();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    friend Transform* physics_internal::TransformOf(const Collider* c);

    bool isTrigger_ = false;

    // Runtime state, owned by the physics world while registered (worldIndex_ >= 0).
    int worldIndex_ = -1;         // position in the world's collider list, -1 = not registered
    uint32_t id_ = 0;             // registration serial, new on every registration; orders events
    Rigidbody* body_ = nullptr;   // owner while registered (the nearest registered body above)
    Transform* syncTransform_ = nullptr;  // its object's, while registered (read every step)
    uint32_t syncedVersion_ = 0;  // transform version the physics pose was taken from
    // A trigger in its body's sensor object, on a child of the body's object, follows the body:
    // while its own transform's values, its parent, the body and the body's scale stay as they
    // were at its last placing, the body's moves place it, and its transform is not read.
    const Rigidbody* followBody_ = nullptr;  // the body it follows; null: placed by its version
    uint32_t followLocalVersion_ = 0;
    Vector3 followScale_{1, 1, 1};
    int builtLayer_ = -1;         // object layer the physics object was filtered with
    bool shapeDirty_ = true;      // the physics shape must be (re)built
    std::unique_ptr<physics_internal::ColliderState> state_;
};

// A box around `center`, `size` long on each local axis.
class BoxCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s);
    ColliderShape Shape() const override;

    template <class V>
    void VisitFields(V& v) {
        Collider::VisitFields(v);
        v("center", center_);
        v("size", size_);
    }

private:
    Vector3 center_{0, 0, 0};
    Vector3 size_{1, 1, 1};
};

// A ball of `radius` around `center`.
class SphereCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    float radius() const { return radius_; }
    void SetRadius(float r);
    ColliderShape Shape() const override;

    template <class V>
    void VisitFields(V& v) {
        Collider::VisitFields(v);
        v("center", center_);
        v("radius", radius_);
    }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
};

// A capsule along local axis `direction` (0 = x, 1 = y, 2 = z), `height` end to end
// (caps included; a height below 2 × radius gives a ball).
class CapsuleCollider : public Collider {
public:
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    int direction() const { return direction_; }
    void SetDirection(int axis);
    ColliderShape Shape() const override;

    template <class V>
    void VisitFields(V& v) {
        Collider::VisitFields(v);
        v("center", center_);
        v("radius", radius_);
        v("height", height_);
        v("direction", direction_);
    }

private:
    Vector3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// The triangles of a mesh, for static ground and walls (a non-kinematic body with a mesh
// collider touches only other shapes, never another mesh). The triangles are read when the
// collider is built: after changing the mesh's arrays, call SetSharedMesh again.
class MeshCollider : public Collider {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh);
    ColliderShape Shape() const override;

    // The mesh is not a template value: clones share the original's mesh, JSON skips it.
    template <class V>
    void VisitFields(V& v) {
        Collider::VisitFields(v);
        if constexpr (std::is_same_v<V, detail::FieldAddressCollector> ||
                      std::is_same_v<V, detail::FieldCopier>)
            v("sharedMesh", mesh_);
    }

private:
    std::shared_ptr<Mesh> mesh_;
};

}  // namespace engine
