#pragma once
// Internal to engine/physics: the Bullet side of colliders and bodies. Not for other folders.

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine::physics_internal {

// What a Bullet collision object's user pointer points at (its user index says which).
// kKindSensors: the convex triggers of one body as one object (a compound of their shapes).
enum ObjectKind : int { kKindCollider = 1, kKindBody = 2, kKindSensors = 3 };

inline btVector3 ToBt(Vector3 v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quaternion q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

// A world pose: position, rotation and the (lossy) scale.
struct Pose {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
    btTransform Bt() const { return btTransform(ToBt(rotation), ToBt(position)); }
};
// The world pose of a transform, in one walk up its parents.
Pose WorldPose(const Transform* t);
// The pose of `t` in the frame of `ancestor`: one of its parents, itself (identity), or null (the
// world).
Pose RelativePose(const Transform* t, const Transform* ancestor);

struct ColliderState {
    std::unique_ptr<btCollisionShape> shape;  // null when the collider has no usable shape
    // Own object: a static collider, a trigger without a body, or a body's non-convex trigger.
    std::unique_ptr<btCollisionObject> object;
    bool objectInWorld = false;
    bool inBody = false;     // `shape` is (part of) the owner body's Bullet shape
    bool inSensors = false;  // `shape` is a child of the owner body's sensor object (at `offset`)
    btTransform local;       // shape pose in the collider's own frame (scaled centre)
    btTransform offset;      // shape pose in the owner body's frame (members of a body)
    // A trigger of a body: its object's pose within the body (scaled) that `offset` was made
    // from, while `offsetFromRelative`; a body moved by code leaves it as it is.
    Vector3 relativePosition{0, 0, 0};
    Quaternion relativeRotation{1, 0, 0, 0};
    bool offsetFromRelative = false;
    Vector3 builtScale{1, 1, 1};
    // Mesh colliders: the triangles the shape reads (kept alive with it).
    std::vector<btVector3> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btTriangleInfoMap> edges;  // smooths contacts across the mesh's inner edges

    ColliderState() {
        local.setIdentity();
        offset.setIdentity();
    }
};

struct BodyState {
    std::unique_ptr<btCompoundShape> compound;             // null when the body is its one collider's shape
    btTransform shapeOffset = btTransform::getIdentity();  // Bullet body pose in the object's frame
    std::unique_ptr<btRigidBody> body;
    bool inWorld = false;
    bool sleepWritten = false;  // the pose it fell asleep in has been written back
    Pose pose;                  // the pose the body was last placed at or written back with
    // The body's convex triggers as one kept-awake sensor object at the object's pose (one
    // broadphase entry for all of them; each pair tests the triggers one by one). Null when
    // the body has none; rebuilt at the next sync while `sensorsDirty`.
    std::unique_ptr<btCompoundShape> sensorShape;
    std::unique_ptr<btCollisionObject> sensors;
    bool sensorsInWorld = false;
    bool sensorsDirty = false;
};

}  // namespace engine::physics_internal
