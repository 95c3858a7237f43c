#pragma once
// Internal to the physics world's files: the world's Bullet objects (PhysicsWorld::Impl) and
// the helpers its files share. Not for other folders.
//   PhysicsWorld.cpp     construction, layer settings, registration of colliders and bodies
//   PhysicsShapes.cpp    Bullet shapes, collider objects and bodies built from the components
//   PhysicsStep.cpp      one step: sync in, simulate, write back
//   PhysicsTriggers.cpp  sensor overlap tests, trigger pairs and their events
//   PhysicsQueries.cpp   raycasts and overlap queries

#include <vector>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace physics_internal {

// The transform of a registered collider or body, kept at registration (an object keeps its
// transform for life): the sync reads it for every collider and body each step.
inline Transform* TransformOf(const Collider* c) { return c->syncTransform_; }
inline Transform* TransformOf(const Rigidbody* b) { return b->syncTransform_; }

inline int LayerOf(const Collider* c) {
    int l = c->gameObject()->layer();
    return l >= 0 && l < 32 ? l : 0;
}

// The collider a Bullet object stands for (for a body of several colliders, compound child `index`).
Collider* Resolve(const btCollisionObject* o, int index);

// Decides which pairs of physics objects the broadphase hands to the narrowphase: layers
// (proxy group = the object's layer bits, mask = the layers they collide with), never two
// static objects, never two parts of one body, never two objects that neither respond to
// contacts nor report them.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int f0 = o0->getCollisionFlags(), f1 = o1->getCollisionFlags();
        constexpr int kFixed = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT;
        constexpr int kSensor = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if ((f0 & btCollisionObject::CF_STATIC_OBJECT) && (f1 & btCollisionObject::CF_STATIC_OBJECT))
            return false;
        int b0 = o0->getUserIndex3(), b1 = o1->getUserIndex3();
        if (b0 != 0 && b0 == b1) return false;
        if (!(f0 & kSensor) && !(f1 & kSensor) && (f0 & kFixed) && (f1 & kFixed)) return false;
        return true;
    }
};

// The shape of a collider's description at `scale` (null when it has none); mesh data kept in `s`.
std::unique_ptr<btCollisionShape> CreateShape(const Collider* c, const ColliderShape& d, Vector3 scale,
                                              ColliderState& s);
// Contact callback of mesh colliders (smooths contacts across inner edges).
bool SmoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                       const btCollisionObjectWrapper* w1, int partId1, int index1);

// Whether the object's shape is convex, or a compound of convex shapes only (see NearCallback).
bool ConvexParts(const btCollisionObject* o);
// Notes ConvexParts in the object's user index 2 (called whenever its shape or the shape's
// parts change), so the near callback need not look into the shape.
inline void MarkConvexParts(btCollisionObject* o) { o->setUserIndex2(ConvexParts(o) ? 1 : 0); }

// Bullet's world, less one pass: before each step Bullet integrates every moving body ahead to
// find those that would pass a continuous-collision threshold (none of ours sets one) and
// sweep them; with no threshold set that pass only resets each body's hit fraction.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void createPredictiveContacts(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0) {
                btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
                return;
            }
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            m_nonStaticRigidBodies[i]->setHitFraction(1.f);
    }
};

// The world whose SensorPair the near callback feeds (there is one).
inline PhysicsWorld* gSensorWorld = nullptr;

}  // namespace physics_internal

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_internal::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    physics_internal::PairFilter filter;
    std::vector<TriggerEvent> enters, stays;  // scratch of the event build

    Impl();
    void ReservePairs(int pairs);

    // Pairs with a trigger are overlap-tested by the world (SensorPair); the rest go to Bullet.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);
};

}  // namespace engine
