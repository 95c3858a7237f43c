/*
 * Ties collider components to the physics world. Enabling registers a collider, disabling or
 * destroying removes it, and worldIndex_ >= 0 marks the time between. Setters store their value
 * and flag the shape as out of date, without building anything themselves. Each subclass describes
 * itself through Shape(), filling in the fields its kind uses and leaving the others at their
 * defaults.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

PEL_REGISTER_TYPE(BoxCollider, "BoxCollider");
PEL_REGISTER_TYPE(SphereCollider, "SphereCollider");
PEL_REGISTER_TYPE(CapsuleCollider, "CapsuleCollider");
PEL_REGISTER_TYPE(MeshCollider, "MeshCollider");

using namespace physics_internal;

Collider::Collider() = default;

Collider::~Collider() {
    // The derived part is already gone here and Shape() is pure virtual, so this removal must not
    // call it.
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveCollider(this, false);
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    if (worldIndex_ >= 0) PhysicsWorld::Instance().ColliderChanged(this);
}

void Collider::MarkShapeChanged() {
    // An unregistered collider has nothing to flag: its new values are simply read by the next
    // Shape() call.
    if (worldIndex_ >= 0) {
        shapeDirty_ = true;
        PhysicsWorld::Instance().filtersDirty_ = true;
    }
}

void Collider::OnEnable() { PhysicsWorld::Instance().AddCollider(this); }
void Collider::OnDisable() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveCollider(this, true);
}
void Collider::OnDestroy() {
    if (worldIndex_ >= 0) PhysicsWorld::Instance().RemoveCollider(this, true);
}

Bounds Collider::bounds() const {
    Pose pose = WorldPose(transform());
    ColliderShape s = Shape();
    // Scale, then rotation, then position: centre (1, 0, 0) at scale 2, unrotated, on an object at
    // (5, 0, 0) lands at (7, 0, 0).
    Vector3 center = pose.position + pose.rotation * (s.center * pose.scale);
    Bounds b;
    b.center = center;
    // Without an up-to-date built shape only the centre is known, and the extents stay at their
    // default.
    if (state_ && state_->shape && !shapeDirty_) {
        btTransform t = pose.Bt() * state_->local;
        btVector3 mn, mx;
        state_->shape->getAabb(t, mn, mx);
        // The corners become centre and half size: -1 to 3 on an axis gives centre 1, extent 2.
        b.center = FromBt((mn + mx) * 0.5f);
        b.extents = FromBt((mx - mn) * 0.5f);
    }
    return b;
}

// ---------------------------------------------------------------------------------------

void BoxCollider::SetCenter(Vector3 c) {
    // Not compared with the old value, so setting the same one still flags a rebuild.
    center_ = c;
    MarkShapeChanged();
}
void BoxCollider::SetSize(Vector3 s) {
    size_ = s;
    MarkShapeChanged();
}
ColliderShape BoxCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center_;
    s.size = size_;
    return s;
}

void SphereCollider::SetCenter(Vector3 c) {
    center_ = c;
    MarkShapeChanged();
}
void SphereCollider::SetRadius(float r) {
    radius_ = r;
    MarkShapeChanged();
}
ColliderShape SphereCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center_;
    s.radius = radius_;
    return s;
}

void CapsuleCollider::SetCenter(Vector3 c) {
    center_ = c;
    MarkShapeChanged();
}
void CapsuleCollider::SetRadius(float r) {
    radius_ = r;
    MarkShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    height_ = h;
    MarkShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    direction_ = axis;
    MarkShapeChanged();
}
ColliderShape CapsuleCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center_;
    s.radius = radius_;
    // End to end, caps included: the defaults, height 2 and radius 0.5, leave 1 between the cap
    // centres.
    s.height = height_;
    s.direction = direction_;
    return s;
}

void MeshCollider::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    // A mesh built when first drawn (Mesh::SetBuild) is built now: the shape reads its triangles.
    if (mesh_) mesh_->Prepare();
    MarkShapeChanged();
}
ColliderShape MeshCollider::Shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Mesh;
    // Borrowed from mesh_, which keeps it alive; null when no mesh is set, though the kind is
    // still Mesh.
    s.mesh = mesh_.get();
    return s;
}

}  // namespace engine
