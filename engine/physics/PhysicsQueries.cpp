// Queries of the physics world (raycasts, sphere overlaps) and the class-wide Physics
// functions for gameplay code.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorldImpl.h"

namespace engine {

using namespace physics_internal;

namespace {

// Keeps the nearest accepted hit of one ray. Bullet asks needsCollision per object, then passes
// each narrow-phase hit to addSingleResult, which does the exact check per collider.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool triggers;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    RayCallback(uint32_t m, bool t) : mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // A coarse test, because a body's group holds the bits of all its solid parts. With parts
        // on layers 0 and 3 the group is 9, so a mask of 8 passes here and addSingleResult then
        // drops a hit on the layer 0 part.
        return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = Resolve(r.m_collisionObject, index);
        // A rejected hit returns the old fraction, so the ray is not shortened: with a skipped
        // trigger at 0.2, a wall at 0.6 is still found.
        if (!c || !(mask & (1u << LayerOf(c))) || (c->isTrigger() && !triggers)) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    uint32_t mask;
    bool triggers;
    std::vector<Collider*>* out;

    OverlapCallback(const btCollisionObject* p, uint32_t m, bool t, std::vector<Collider*>* o)
        : probe(p), mask(m), triggers(t), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // A positive distance is a gap; exact touching, at 0, counts as overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe can be on either side of the pair, and the child index must come from the same
        // side as the other object.
        bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        Collider* c = Resolve(o, firstIsProbe ? index1 : index0);
        if (!c || !(mask & (1u << LayerOf(c))) || (c->isTrigger() && !triggers)) return 0;
        // Several contact points can push the same collider more than once; OverlapSphere removes
        // the repeats.
        out->push_back(c);
        return 0;
    }
};

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                           RaycastHit* hit, QueryTriggerInteraction triggers) {
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(len > 0) || !(maxDistance > 0)) return false;
    Sync();
    // Must follow Sync: Bullet picks candidates by their boxes, which have to match the poses just
    // synced.
    impl_->world.updateAabbs();
    Vector3 dir = direction / len;
    // Bullet needs a finite end point, so an infinite distance becomes 10000 units; larger finite
    // distances are kept.
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e4f;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    RayCallback cb(layerMask, triggers == QueryTriggerInteraction::Collide);
    impl_->world.rayTest(from, to, cb);
    if (!cb.collider) return false;
    if (hit) {
        // The fraction is relative to the segment: 0.25 of a reach of 50 gives 12.5, whatever the
        // length of the given direction.
        hit->distance = cb.m_closestHitFraction * reach;
        hit->point = origin + dir * hit->distance;
        hit->normal = Normalized(FromBt(cb.normal));
        hit->collider = cb.collider;
    }
    return true;
}

int PhysicsWorld::OverlapSphere(Vector3 center, float radius, uint32_t layerMask,
                                std::vector<Collider*>& results, QueryTriggerInteraction triggers) {
    results.clear();
    // Zero is allowed and tests a point; a negative or NaN radius leaves the list empty.
    if (!(radius >= 0)) return 0;
    Sync();
    impl_->world.updateAabbs();
    btSphereShape sphere(radius);
    // The probe lives on the stack and is never added to the world; the callback recognises it by
    // its address.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb(&probe, layerMask, triggers == QueryTriggerInteraction::Collide, &results);
    impl_->world.contactTest(&probe, cb);
    // Sorting by id brings repeats together for unique and makes the order independent of Bullet's
    // traversal: ids 7, 3, 7 become 3, 7.
    std::sort(results.begin(), results.end(),
              [](const Collider* a, const Collider* b) { return a->id_ < b->id_; });
    results.erase(std::unique(results.begin(), results.end()), results.end());
    return static_cast<int>(results.size());
}

namespace Physics {
Vector3 gravity() { return PhysicsWorld::Instance().gravity(); }
void SetGravity(Vector3 g) { PhysicsWorld::Instance().SetGravity(g); }
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
             QueryTriggerInteraction triggers) {
    return PhysicsWorld::Instance().Raycast(origin, direction, maxDistance, layerMask, hit, triggers);
}
std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layerMask,
                                     QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    PhysicsWorld::Instance().OverlapSphere(center, radius, layerMask, out, triggers);
    return out;
}
void IgnoreLayerCollision(int a, int b, bool ignore) {
    PhysicsWorld::Instance().IgnoreLayerCollision(a, b, ignore);
}
bool GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Instance().GetIgnoreLayerCollision(a, b); }
}  // namespace Physics

}  // namespace engine
