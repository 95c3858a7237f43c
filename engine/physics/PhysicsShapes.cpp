// Building the Bullet side of the components: world poses of transforms, the shape of a
// collider, a collider's own object (static colliders and triggers), a body's shape and
// Bullet body, and taking them down again.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace engine {

using namespace physics_internal;

Pose physics_internal::WorldPose(const Transform* t) { return RelativePose(t, nullptr); }

// Composes local poses from t upwards and stops before the ancestor, whose own position, rotation
// and scale are left out. The result is the default pose when both are the same, and the world
// pose when the ancestor is null or not above t. Scales multiply per component, so the shear of a
// rotated child under a non-uniform parent is not represented.
Pose physics_internal::RelativePose(const Transform* t, const Transform* ancestor) {
    Pose p;
    if (t == ancestor) return p;
    p.position = t->localPosition();
    p.rotation = t->localRotation();
    p.scale = t->localScale();
    for (const Transform* q = t->parent(); q && q != ancestor; q = q->parent()) {
        Vector3 s = q->localScale();
        Quaternion r = q->localRotation();
        // Scale, then rotate, then translate: a child at (1,0,0) under an unrotated parent at
        // (5,0,0) with scale 2 lands at (7,0,0). This line must use the parent's values before
        // moving on to the next parent.
        p.position = r * (s * p.position) + q->localPosition();
        p.rotation = r * p.rotation;
        p.scale = s * p.scale;
    }
    return p;
}

// Maps a Bullet object back to the collider that was hit. A collider's own object points to it
// directly; bodies and sensor objects point to the Rigidbody instead, so there the collider comes
// from the user pointer BuildCollider put on the shape.
Collider* physics_internal::Resolve(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == kKindCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kKindBody && o->getUserIndex() != kKindSensors) return nullptr;
    const btCollisionShape* shape = o->getCollisionShape();
    if (!shape) return nullptr;
    // A body with exactly one solid collider uses that shape directly, so the index is of no use.
    if (!shape->isCompound()) return static_cast<Collider*>(shape->getUserPointer());
    auto* compound = static_cast<const btCompoundShape*>(shape);
    int n = compound->getNumChildShapes();
    if (n == 0) return nullptr;
    // Callers may pass -1 when Bullet gave no child index; the first child then stands for the
    // whole compound.
    if (index < 0 || index >= n) index = 0;
    return static_cast<Collider*>(compound->getChildShape(index)->getUserPointer());
}

// Builds the shape with the world scale baked in, and returns null when there is nothing to
// collide with. For a mesh, s receives the buffers and helper objects that the returned shape
// points into, so they have to outlive it.
std::unique_ptr<btCollisionShape> physics_internal::CreateShape(const Collider* c, const ColliderShape& d,
                                                                Vector3 scale, ColliderState& s) {
    Vector3 a = glm::abs(scale);
    switch (d.kind) {
        case ColliderShape::Kind::None:
            return nullptr;
        case ColliderShape::Kind::Box: {
            Vector3 half = glm::abs(d.size * scale) * 0.5f;
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            float smallest = std::min(half.x, std::min(half.y, half.z));
            // Thin boxes get a smaller margin so it cannot use up the whole thickness: a thinnest
            // side of 0.1 has a half size of 0.05 and a margin of 0.025, while a unit cube keeps
            // 0.04.
            box->setMargin(std::min(0.04f, smallest * 0.5f));
            return box;
        }
        case ColliderShape::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale
            // (1,3,2) becomes 1.5.
            float r = std::abs(d.radius) * std::max(a.x, std::max(a.y, a.z));
            return std::make_unique<btSphereShape>(r);
        }
        case ColliderShape::Kind::Capsule: {
            int axis = d.direction;
            if (axis < 0 || axis > 2) {
                Log::Warningf(
                    "Physics: CapsuleCollider on \"{}\" has direction {}; use 0 (x), 1 (y) or 2 (z). "
                    "Using 1.",
                    c->gameObject()->name(), axis);
                axis = 1;
            }
            // The radius scales with the larger of the two axes perpendicular to the capsule, and
            // the height with its own axis.
            float across = axis == 0   ? std::max(a.y, a.z)
                           : axis == 1 ? std::max(a.x, a.z)
                                       : std::max(a.x, a.y);
            float r = std::abs(d.radius) * across;
            float h = std::abs(d.height) * a[axis];
            // Bullet's capsule height leaves out the round ends. Height 2 with radius 0.5 gives a
            // cylinder of 1; height 0.6 would give -0.4 and is clamped to 0, which leaves a
            // sphere.
            float cylinder = std::max(0.0f, h - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
        case ColliderShape::Kind::Mesh: {
            const Mesh* m = d.mesh;
            if (!m || m->vertices.empty() || m->triangles.size() < 3) {
                Log::Warningf(
                    "Physics: MeshCollider on \"{}\" has no mesh (or no triangles); it collides with "
                    "nothing. "
                    "Give it one with SetSharedMesh.",
                    c->gameObject()->name());
                return nullptr;
            }
            s.meshVertices.resize(m->vertices.size());
            for (size_t i = 0; i < m->vertices.size(); ++i)
                s.meshVertices[i] = ToBt(m->vertices[i] * scale);
            s.meshIndices.clear();
            s.meshIndices.reserve(m->triangles.size());
            int count = static_cast<int>(m->vertices.size());
            size_t skipped = 0;
            // An incomplete triangle at the end is ignored: with 7 indices the loop runs for 0 and
            // 3 only.
            for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
                int i0 = m->triangles[i], i1 = m->triangles[i + 1], i2 = m->triangles[i + 2];
                // Bullet reads vertices by index without a range check, so a bad index would read
                // outside the buffer.
                if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) {
                    ++skipped;
                    continue;
                }
                s.meshIndices.insert(s.meshIndices.end(), {i0, i1, i2});
            }
            if (skipped)
                Log::Warningf(
                    "Physics: MeshCollider on \"{}\": {} triangle(s) index vertices that do not exist; "
                    "they are left out.",
                    c->gameObject()->name(), skipped);
            if (s.meshIndices.empty()) return nullptr;
            if (c->attachedRigidbody() && !c->attachedRigidbody()->isKinematic())
                Log::Warningf(
                    "Physics: MeshCollider on \"{}\" belongs to a non-kinematic Rigidbody; it will touch "
                    "boxes, spheres and capsules but never another mesh.",
                    c->gameObject()->name());
            // Bullet keeps pointers into both vectors and copies nothing, so they must not be
            // resized while the shape lives. The vertex stride is a whole btVector3, which steps
            // over its unused fourth component.
            s.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(s.meshIndices.size() / 3), s.meshIndices.data(),
                static_cast<int>(3 * sizeof(int)), static_cast<int>(s.meshVertices.size()),
                reinterpret_cast<btScalar*>(s.meshVertices.data()), static_cast<int>(sizeof(btVector3)));
            auto mesh = std::make_unique<btBvhTriangleMeshShape>(s.meshArray.get(), true);
            s.edges = std::make_unique<btTriangleInfoMap>();
            // Stores a pointer to the edge map in the mesh shape; SmoothMeshContact depends on
            // this data.
            btGenerateInternalEdgeInfo(mesh.get(), s.edges.get());
            return mesh;
        }
    }
    return nullptr;
}

// Contacts with a triangle of a mesh collider take the mesh's surface normal near the
// triangle's inner edges, so bodies slide across a road's triangles without bumps.
bool physics_internal::SmoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                         const btCollisionObjectWrapper* w1, int partId1, int index1) {
    // Bullet's helper takes the mesh side first, hence the swapped wrappers: the mesh is expected
    // as w1, and its part and triangle index go with it.
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1,
                                 BT_TRIANGLE_CONVEX_DOUBLE_SIDED | BT_TRIANGLE_CONCAVE_DOUBLE_SIDED);
    return true;
}

// Releases everything built for one collider. Each user of the shape lets go of it before the
// shape is freed at the end, because Bullet holds only raw pointers. The body or sensor object is
// not rebuilt here, only marked dirty.
void PhysicsWorld::DestroyColliderObjects(Collider* c) {
    ColliderState& s = *c->state_;
    if (s.object) {
        if (s.objectInWorld) impl_->world.removeCollisionObject(s.object.get());
        s.object.reset();
    }
    s.objectInWorld = false;
    if (s.inBody && c->body_ && c->body_->state_) {
        // The body's shape uses this one: take the body out until it is rebuilt without it.
        BodyState& bs = *c->body_->state_;
        if (bs.inWorld) {
            impl_->world.removeRigidBody(bs.body.get());
            bs.inWorld = false;
        }
        if (bs.compound) bs.compound->removeChildShape(s.shape.get());
        // Done while s.shape still exists, since a body with a single collider has that very shape
        // as its own.
        if (bs.body) MarkConvexParts(bs.body.get());
        c->body_->structureDirty_ = true;
    }
    if (s.inSensors && c->body_ && c->body_->state_) {
        // A part of the body's sensor object: it leaves it now, and the object is made again.
        BodyState& bs = *c->body_->state_;
        // Unlike the body, the sensor object can stay in the world, because its compound remains
        // valid without this child.
        if (bs.sensorShape) bs.sensorShape->removeChildShape(s.shape.get());
        if (bs.sensors) MarkConvexParts(bs.sensors.get());
        bs.sensorsDirty = sensorsDirty_ = true;
    }
    s.inBody = false;
    s.inSensors = false;
    // The mesh shape points at the edge map and the vertex array, so it has to go first.
    s.shape.reset();
    s.edges.reset();
    s.meshArray.reset();
}

// ---------------------------------------------------------------------------------------
// Building

void PhysicsWorld::BuildCollider(Collider* c) {
    // The old shape must be gone before CreateShape refills the mesh buffers it points into. This
    // also marks the body or its sensors dirty if they used the old shape.
    DestroyColliderObjects(c);
    ColliderState& s = *c->state_;
    Transform* t = c->transform();
    int layer = LayerOf(c);
    ColliderShape d = c->Shape();
    Pose pose = WorldPose(t);
    s.builtScale = pose.scale;
    // The pose's Bullet transform carries no scale, so the centre offset is scaled here: centre
    // (0,1,0) at scale 2 sits 2 units up in the collider's frame.
    s.local = btTransform(btQuaternion::getIdentity(), ToBt(d.center * pose.scale));
    s.shape = CreateShape(c, d, pose.scale, s);
    // Cleared before the null check below, so a collider that yields no shape is not rebuilt again
    // until something marks it dirty.
    c->shapeDirty_ = false;
    c->builtLayer_ = layer;
    c->syncedVersion_ = t->version();
    c->followBody_ = nullptr;
    Rigidbody* body = c->body_;
    if (!s.shape) return;
    s.shape->setUserPointer(c);
    if (body && !c->isTrigger_) {
        body->structureDirty_ = true;  // the body's shape takes it
        return;
    }
    if (body && s.shape->isConvex()) {
        body->state_->sensorsDirty = sensorsDirty_ = true;  // the body's sensor object takes it
        return;
    }
    // Only colliders without a body and non-convex triggers on a body get here; both need an
    // object of their own.
    s.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = s.object.get();
    o->setCollisionShape(s.shape.get());
    MarkConvexParts(o);
    o->setUserPointer(c);
    o->setUserIndex(kKindCollider);
    o->setUserIndex3(body ? static_cast<int>(body->id_) : 0);
    int flags = c->isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Bullet calls its contact-added callback only for objects with this flag, so just meshes with
    // edge data ask for it.
    if (s.edges) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    o->setCollisionFlags(flags);
    // Static objects sleep: Bullet then skips their boxes in its per-step update (Sync updates
    // the box when code moves one); pairs with awake objects are still tested.
    o->forceActivationState(body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    btTransform world = pose.Bt() * s.local;
    o->setWorldTransform(world);
    s.offsetFromRelative = false;
    // The object's pose in the body's frame, free of scale: the inverse of the body's pose times
    // the world pose.
    if (body) s.offset = WorldPose(body->transform()).Bt().inverse() * world;
    // The group is a single bit, so layer 3 gives 8; the mask is that layer's row of the collision
    // matrix.
    impl_->world.addCollisionObject(o, static_cast<int>(1u << layer), static_cast<int>(matrix_[layer]));
    s.objectInWorld = true;
}

// Applies a layer change without building the shape again. A body or sensor object shares one
// filter among its parts, so those are marked for a rebuild instead.
void PhysicsWorld::Refilter(Collider* c) {
    int layer = LayerOf(c);
    c->builtLayer_ = layer;
    ColliderState& s = *c->state_;
    if (s.object && s.objectInWorld) {
        // Bullet copies group and mask into the broadphase proxy when an object is added, so new
        // values need a remove and an add.
        impl_->world.removeCollisionObject(s.object.get());
        impl_->world.addCollisionObject(s.object.get(), static_cast<int>(1u << layer),
                                        static_cast<int>(matrix_[layer]));
    } else if (s.inBody && c->body_) {
        c->body_->structureDirty_ = true;
    } else if (c->isTrigger_ && c->body_) {
        c->body_->state_->sensorsDirty = sensorsDirty_ = true;
    }
}

// A body's Bullet shape: its one solid collider's shape itself (the Bullet body then sits at
// that shape's pose, `shapeOffset` from the object), or a compound of several (at the
// object's pose); an empty compound when it has none.
void PhysicsWorld::RebuildBody(Rigidbody* b) {
    BodyState& bs = *b->state_;
    // The body stays out of the world while its shape, mass and flags change, and is added again
    // with the new filter at the end.
    if (bs.inWorld) {
        impl_->world.removeRigidBody(bs.body.get());
        bs.inWorld = false;
    }
    Transform* bt = b->transform();
    bs.pose = WorldPose(bt);
    btTransform objectWorld = bs.pose.Bt();
    btTransform inverse = objectWorld.inverse();
    for (Collider* c : b->colliders_) {
        // Shapes must exist before the solid ones are counted below. A changed layer alone needs
        // no new shape, since group and mask are collected afresh.
        if (c->shapeDirty_) BuildCollider(c);
        else if (c->builtLayer_ != LayerOf(c)) c->builtLayer_ = LayerOf(c);
    }
    int solid = 0;
    for (Collider* c : b->colliders_)
        if (!c->isTrigger_ && c->state_->shape) ++solid;
    std::unique_ptr<btCompoundShape> compound;
    // One solid collider needs no compound. None gives an empty compound, and more than 4 turn on
    // the compound's internal tree for faster child lookup.
    if (solid != 1) compound = std::make_unique<btCompoundShape>(solid > 4, solid);
    uint32_t group = 0, mask = 0;
    Collider* single = nullptr;
    for (Collider* c : b->colliders_) {
        ColliderState& s = *c->state_;
        s.inBody = false;
        if (!s.shape) continue;
        Pose cp = c->transform() == bt ? bs.pose : WorldPose(c->transform());
        btTransform world = cp.Bt() * s.local;
        s.offset = inverse * world;
        s.offsetFromRelative = false;
        c->syncedVersion_ = c->transform()->version();
        c->followBody_ = nullptr;
        if (c->isTrigger_) {
            // A trigger with its own object is simply moved; a convex one is part of the sensor
            // object, which has to be built again.
            if (s.object) s.object->setWorldTransform(world);
            else bs.sensorsDirty = sensorsDirty_ = true;  // placed again from the new pose
            continue;
        }
        if (compound) compound->addChildShape(s.offset, s.shape.get());
        s.inBody = true;
        single = c;
        int layer = LayerOf(c);
        // The body carries the union of its parts' layers: parts on layers 0 and 3 give a group of
        // 9. It may therefore pass for pairs that only some of its parts should meet.
        group |= 1u << layer;
        mask |= matrix_[layer];
    }
    btCollisionShape* shape =
        compound ? static_cast<btCollisionShape*>(compound.get()) : single->state_->shape.get();
    bs.shapeOffset = compound ? btTransform::getIdentity() : single->state_->offset;
    // Bullet reads a mass of zero as a static body, so a dynamic one keeps a tiny positive mass.
    float mass = std::max(b->mass_, 1e-7f);
    bool kinematic = b->isKinematic_;
    btVector3 inertia(0, 0, 0);
    if (!kinematic && solid > 0) shape->calculateLocalInertia(mass, inertia);
    bool created = false;
    if (!bs.body) {
        // No motion state is given, so the pose is written straight to the body further down.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        bs.body = std::make_unique<btRigidBody>(info);
        created = true;
    } else {
        bs.body->setCollisionShape(shape);
    }
    bs.compound = std::move(compound);  // the previous compound goes only now that nothing uses it
    btRigidBody* rb = bs.body.get();
    MarkConvexParts(rb);
    rb->setMassProps(kinematic ? 0 : mass, kinematic ? btVector3(0, 0, 0) : inertia);
    // Has to come after setMassProps, which marks a body of zero mass as static; a kinematic body
    // needs that flag replaced by the kinematic one.
    int flags = rb->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    rb->updateInertiaTensor();
    // Bullet multiplies velocity by (1 - damping) to the power of the time step, so this
    // conversion gives a decay of exp(-drag * t). Drag 1 becomes a damping of about 0.632, leaving
    // 36.8% of the speed after one second; negative drag counts as 0.
    rb->setDamping(1 - std::exp(-std::max(0.0f, b->drag_)), 1 - std::exp(-std::max(0.0f, b->angularDrag_)));
    auto axis = [&](RigidbodyConstraints f) { return HasAny(b->constraints_, f) ? 0.0f : 1.0f; };
    rb->setLinearFactor(btVector3(axis(RigidbodyConstraints::FreezePositionX),
                                  axis(RigidbodyConstraints::FreezePositionY),
                                  axis(RigidbodyConstraints::FreezePositionZ)));
    rb->setAngularFactor(btVector3(axis(RigidbodyConstraints::FreezeRotationX),
                                   axis(RigidbodyConstraints::FreezeRotationY),
                                   axis(RigidbodyConstraints::FreezeRotationZ)));
    // A body that cannot turn has no gyroscopic torque to integrate (it would come out zero).
    if (rb->getAngularFactor().isZero())
        rb->setFlags(rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    else rb->setFlags(rb->getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    if (b->useGravity_) {
        rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(ToBt(gravity_));
    } else {
        // Without this flag, adding the body to the world below would overwrite its zero gravity
        // with the world's.
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(btVector3(0, 0, 0));
    }
    // The Bullet body sits at the shape's pose, not the object's: an unrotated object at (5,0,0)
    // with a shape offset of (0,1,0) puts it at (5,1,0).
    btTransform bodyWorld = objectWorld * bs.shapeOffset;
    rb->setWorldTransform(bodyWorld);
    // Bullet derives a kinematic body's velocity from the difference between these two transforms,
    // so both are set to keep a rebuild from looking like motion.
    rb->setInterpolationWorldTransform(bodyWorld);
    if (kinematic) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        // A sleeping body is woken, because its new shape or mass may leave it unsupported.
        rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0);
        // Velocities set before the Bullet body existed are applied once, with frozen axes zeroed.
        // On later rebuilds a dynamic body keeps the velocity it already has.
        if (created) {
            rb->setLinearVelocity(ToBt(b->pendingVelocity_) * rb->getLinearFactor());
            rb->setAngularVelocity(ToBt(b->pendingAngularVelocity_) * rb->getAngularFactor());
        }
    }
    b->pendingVelocity_ = Vector3(0);
    b->pendingAngularVelocity_ = Vector3(0);
    rb->setUserPointer(b);
    rb->setUserIndex(kKindBody);
    rb->setUserIndex3(static_cast<int>(b->id_));
    for (Collider* c : b->colliders_)
        if (c->state_->object) c->state_->object->setUserIndex3(static_cast<int>(b->id_));
    // The sensor object uses the object's pose without shapeOffset, because its children are
    // placed relative to the object.
    if (bs.sensors) bs.sensors->setWorldTransform(objectWorld);
    impl_->world.addRigidBody(rb, static_cast<int>(group), static_cast<int>(mask));
    bs.inWorld = true;
    bs.sleepWritten = false;
    // Cleared last, since BuildCollider sets it again for solid colliders during the loop above.
    b->structureDirty_ = false;
    b->syncedVersion_ = bt->version();
}

}  // namespace engine

namespace engine {

// A body's sensor object: one compound of its convex triggers' shapes, each at its pose in the
// body object's frame (from the walk of the trigger's transforms up to the body, as the sync
// places it), filtered with the layers of all of them (each pair is tested part by part,
// with the part's own layer). Kept awake like the triggers it holds.
void PhysicsWorld::RebuildSensors(Rigidbody* b) {
    BodyState& bs = *b->state_;
    bs.sensorsDirty = false;
    if (bs.sensorsInWorld) {
        impl_->world.removeCollisionObject(bs.sensors.get());
        bs.sensorsInWorld = false;
    }
    int count = 0;
    for (Collider* c : b->colliders_) {
        ColliderState& s = *c->state_;
        s.inSensors = false;
        // Triggers with an object of their own, the non-convex ones, are left out here and in the
        // loop below.
        if (c->isTrigger_ && s.shape && !s.object) ++count;
    }
    if (count == 0) {
        // The object points at the compound, so it is destroyed first; the child shapes still
        // belong to their colliders.
        bs.sensors.reset();
        bs.sensorShape.reset();
        return;
    }
    auto shape = std::make_unique<btCompoundShape>(count > 4, count);
    Transform* bt = b->transform();
    uint32_t group = 0, mask = 0;
    for (Collider* c : b->colliders_) {
        ColliderState& s = *c->state_;
        if (!c->isTrigger_ || !s.shape || s.object) continue;
        Pose rel = RelativePose(c->transform(), bt);
        // RelativePose stops short of the body's scale, so it is applied here: a trigger at
        // (1,0,0) under a body of scale 2 sits at (2,0,0). The shape and s.local already include
        // the full world scale.
        rel.position *= bs.pose.scale;
        s.offset = rel.Bt() * s.local;
        s.relativePosition = rel.position;
        s.relativeRotation = rel.rotation;
        // Marks the offset as coming from the relative walk; RebuildBody and BuildCollider clear
        // this when they compute it from world poses.
        s.offsetFromRelative = true;
        c->syncedVersion_ = c->transform()->version();
        c->followBody_ = nullptr;
        shape->addChildShape(s.offset, s.shape.get());
        s.inSensors = true;
        int layer = LayerOf(c);
        c->builtLayer_ = layer;
        group |= 1u << layer;
        mask |= matrix_[layer];
    }
    if (!bs.sensors) bs.sensors = std::make_unique<btCollisionObject>();
    btCollisionObject* o = bs.sensors.get();
    o->setCollisionShape(shape.get());
    bs.sensorShape = std::move(shape);  // the previous compound goes only now that nothing uses it
    MarkConvexParts(o);
    o->setUserPointer(b);
    o->setUserIndex(kKindSensors);
    o->setUserIndex3(static_cast<int>(b->id_));
    o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT);
    o->forceActivationState(DISABLE_DEACTIVATION);
    // Relies on bs.pose being current; RebuildBody is one place that sets it.
    o->setWorldTransform(bs.pose.Bt());
    impl_->world.addCollisionObject(o, static_cast<int>(group), static_cast<int>(mask));
    bs.sensorsInWorld = true;
}

// Takes the body's sensor object out of the world (the body leaves it).
void PhysicsWorld::DropSensors(Rigidbody* b) {
    BodyState& bs = *b->state_;
    if (bs.sensorsInWorld) impl_->world.removeCollisionObject(bs.sensors.get());
    bs.sensorsInWorld = false;
    bs.sensorsDirty = false;
    // Once the compound is gone, DestroyColliderObjects must no longer treat these shapes as parts
    // of it. The colliders keep their shapes.
    for (Collider* c : b->colliders_)
        c->state_->inSensors = false;
    bs.sensors.reset();
    bs.sensorShape.reset();
}

}  // namespace engine
