// Trigger pairs: sensor pairs overlap-tested during the Bullet step (NearCallback,
// SensorPair) or read from Bullet's manifolds (pairs with a mesh), compared with the previous
// step's (CollectPairs), and their enter / stay / exit events delivered to the components.
#include <algorithm>
#include <cmath>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace engine {

using namespace physics_internal;

namespace {

// Whether two convex shapes at world poses overlap (touching counts). Boxes and balls by
// formula; everything else by GJK on the shapes' cores, which overlap when their distance
// is within the two margins.
bool BoxesOverlap(const btVector3& ea, const btTransform& ta, const btVector3& eb, const btTransform& tb) {
    const btMatrix3x3& A = ta.getBasis();
    const btMatrix3x3& B = tb.getBasis();
    btVector3 a[3] = {A.getColumn(0), A.getColumn(1), A.getColumn(2)};
    btVector3 b[3] = {B.getColumn(0), B.getColumn(1), B.getColumn(2)};
    btVector3 d = tb.getOrigin() - ta.getOrigin();
    float R[3][3], AbsR[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = d.dot(a[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = a[i].dot(b[j]);
            AbsR[i][j] = std::abs(R[i][j]) + 1e-6f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::abs(t[i]) > ea[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

bool BallBoxOverlap(const btVector3& center, float radius, const btVector3& e, const btTransform& tb) {
    btVector3 p = tb.invXform(center);
    btVector3 q(std::clamp(p.x(), -e.x(), e.x()), std::clamp(p.y(), -e.y(), e.y()),
                std::clamp(p.z(), -e.z(), e.z()));
    return (p - q).length2() <= radius * radius;
}

bool ConvexOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                   const btTransform& tb) {
    int ka = a->getShapeType(), kb = b->getShapeType();
    if (ka == BOX_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
        return BoxesOverlap(static_cast<const btBoxShape*>(a)->getHalfExtentsWithMargin(), ta,
                            static_cast<const btBoxShape*>(b)->getHalfExtentsWithMargin(), tb);
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE) {
        float r = static_cast<const btSphereShape*>(a)->getRadius() +
                  static_cast<const btSphereShape*>(b)->getRadius();
        return (ta.getOrigin() - tb.getOrigin()).length2() <= r * r;
    }
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
        return BallBoxOverlap(ta.getOrigin(), static_cast<const btSphereShape*>(a)->getRadius(),
                              static_cast<const btBoxShape*>(b)->getHalfExtentsWithMargin(), tb);
    if (ka == BOX_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE)
        return BallBoxOverlap(tb.getOrigin(), static_cast<const btSphereShape*>(b)->getRadius(),
                              static_cast<const btBoxShape*>(a)->getHalfExtentsWithMargin(), ta);
    auto* ca = static_cast<const btConvexShape*>(a);
    auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults r;
    bool separated = btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), r);
    return !separated || r.distance <= ca->getMargin() + cb->getMargin();
}

}  // namespace

// A convex shape, or a compound of convex shapes: sensor pairs of these are tested here
// without contact manifolds; pairs with a mesh go through Bullet's narrowphase.
bool physics_internal::ConvexParts(const btCollisionObject* o) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isConvex()) return true;
    if (!s->isCompound()) return false;
    auto* c = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
        if (!c->getChildShape(i)->isConvex()) return false;
    return true;
}

// Pairs the broadphase hands over (GridBroadphase): tested by the world, never cached.
void PhysicsWorld::Impl::SensorPairOf(const btCollisionObject* o0, const btCollisionObject* o1) {
    gSensorWorld->SensorPair(o0, o1);
}

// Pairs in the cache: the broadphase keeps only pairs for Bullet's narrowphase there, and
// those whose boxes overlap this step; one whose objects changed since (a shape made convex)
// is still tested as the world's.
void PhysicsWorld::Impl::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d,
                                      const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!SensorTested(o0, o1)) {
        btCollisionDispatcher::defaultNearCallback(pair, d, info);
        return;
    }
    if (pair.m_algorithm) {
        pair.m_algorithm->~btCollisionAlgorithm();
        d.freeCollisionAlgorithm(pair.m_algorithm);
        pair.m_algorithm = nullptr;
    }
    gSensorWorld->SensorPair(o0, o1);
}

// Inside a step: the layers are those Sync built with (callbacks run only after the pairs).
bool PhysicsWorld::PairAllowed(const Collider* a, const Collider* b) const {
    if (!a->isTrigger_ && !b->isTrigger_) return false;
    if (!a->body_ && !b->body_) return false;
    if (a->body_ && a->body_ == b->body_) return false;
    return (matrix_[a->builtLayer_] & (1u << b->builtLayer_)) != 0;
}

// Whether a stay of this collider reaches any component: on its object, or its body's.
bool PhysicsWorld::HandlesStay(const Collider* c) {
    if (c->gameObject()->callbackMask() & kCallbackTriggerStay) return true;
    return c->body_ && (c->body_->gameObject()->callbackMask() & kCallbackTriggerStay);
}

// The colliders of two physics objects (a body of several: each compound child) that
// overlap, as trigger pairs. Runs inside the Bullet step, at the poses the step starts from.
void PhysicsWorld::SensorPair(const btCollisionObject* o0, const btCollisionObject* o1) {
    const btCollisionShape* s0 = o0->getCollisionShape();
    const btCollisionShape* s1 = o1->getCollisionShape();
    if (!s0->isCompound() && !s1->isCompound()) {
        // One collider on each side (the usual case: a zone and a body of one collider).
        Collider* a = Resolve(o0, 0);
        Collider* b = Resolve(o1, 0);
        if (!a || !b || a == b || !PairAllowed(a, b)) return;
        if (!ConvexOverlap(s0, o0->getWorldTransform(), s1, o1->getWorldTransform())) return;
        if (a->id_ > b->id_) std::swap(a, b);
        next_.push_back({(uint64_t(a->id_) << 32) | b->id_, a, b, 0});
        return;
    }
    // Part i of an object: its collider and shape, and its pose (made only for pairs whose
    // layers meet).
    auto count = [](const btCollisionObject* o) {
        const btCollisionShape* s = o->getCollisionShape();
        return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : 1;
    };
    auto shape = [](const btCollisionObject* o, int i) -> const btCollisionShape* {
        const btCollisionShape* s = o->getCollisionShape();
        return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getChildShape(i) : s;
    };
    auto collider = [&](const btCollisionObject* o, int i) {
        const btCollisionShape* s = o->getCollisionShape();
        return s->isCompound() ? static_cast<Collider*>(shape(o, i)->getUserPointer()) : Resolve(o, 0);
    };
    auto pose = [](const btCollisionObject* o, int i) {
        const btCollisionShape* s = o->getCollisionShape();
        if (!s->isCompound()) return o->getWorldTransform();
        return o->getWorldTransform() * static_cast<const btCompoundShape*>(s)->getChildTransform(i);
    };
    int n0 = count(o0), n1 = count(o1);
    for (int i = 0; i < n0; ++i) {
        Collider* x0 = collider(o0, i);
        if (!x0) continue;
        bool posed = false;
        btTransform p0;
        for (int j = 0; j < n1; ++j) {
            Collider* y0 = collider(o1, j);
            if (!y0 || x0 == y0 || !PairAllowed(x0, y0)) continue;
            if (!posed) {
                p0 = pose(o0, i);
                posed = true;
            }
            if (!ConvexOverlap(shape(o0, i), p0, shape(o1, j), pose(o1, j))) continue;
            Collider* x = x0;
            Collider* y = y0;
            if (x->id_ > y->id_) std::swap(x, y);
            next_.push_back({(uint64_t(x->id_) << 32) | y->id_, x, y, 0});
        }
    }
}

void PhysicsWorld::CollectPairs() {
    // next_ already holds the pairs SensorPair found during the step; add those of meshes.
    btCollisionDispatcher& d = impl_->dispatcher;
    int n = d.getNumManifolds();
    constexpr int kSensor = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!(o0->getCollisionFlags() & kSensor) && !(o1->getCollisionFlags() & kSensor)) continue;
        bool single = o0->getUserIndex() == kKindCollider && o1->getUserIndex() == kKindCollider;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > 0) continue;
            Collider* a = Resolve(o0, pt.m_index0);
            Collider* b = Resolve(o1, pt.m_index1);
            if (a && b && a != b && PairAllowed(a, b)) {
                if (a->id_ > b->id_) std::swap(a, b);
                next_.push_back({(uint64_t(a->id_) << 32) | b->id_, a, b, 0});
            }
            if (single) break;
        }
    }
    std::sort(next_.begin(), next_.end(),
              [](const TriggerPair& x, const TriggerPair& y) { return x.key < y.key; });
    next_.erase(std::unique(next_.begin(), next_.end(),
                            [](const TriggerPair& x, const TriggerPair& y) { return x.key == y.key; }),
                next_.end());

    // Compare with the previous step: exits, then enters, then stays.
    events_.clear();
    eventCursor_ = 0;
    auto& enters = impl_->enters;
    auto& stays = impl_->stays;
    enters.clear();
    stays.clear();
    size_t i = 0, j = 0;
    while (i < current_.size() || j < next_.size()) {
        if (j == next_.size() || (i < current_.size() && current_[i].key < next_[j].key)) {
            const TriggerPair& p = current_[i++];
            if (p.entered) events_.push_back({EventKind::Exit, p.entered, p.key, p.a, p.b});
        } else if (i == current_.size() || next_[j].key < current_[i].key) {
            const TriggerPair& p = next_[j++];
            enters.push_back({EventKind::Enter, 3, p.key, p.a, p.b});
        } else {
            TriggerPair& p = next_[j++];
            p.entered = current_[i++].entered;
            if (p.entered && (HandlesStay(p.a) || HandlesStay(p.b)))
                stays.push_back({EventKind::Stay, p.entered, p.key, p.a, p.b});
        }
    }
    events_.insert(events_.end(), enters.begin(), enters.end());
    events_.insert(events_.end(), stays.begin(), stays.end());
    std::swap(current_, next_);
}

// ---------------------------------------------------------------------------------------
// Trigger events

void PhysicsWorld::PurgePairs(Collider* c, bool notify) {
    for (size_t i = 0; i < current_.size();) {
        TriggerPair& p = current_[i];
        if (p.a != c && p.b != c) {
            ++i;
            continue;
        }
        uint8_t other = p.a == c ? 2 : 1;
        if (notify && (p.entered & other)) events_.push_back({EventKind::Exit, other, p.key, p.a, p.b});
        current_.erase(current_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void PhysicsWorld::DeliverEvents() {
    if (dispatching_) return;  // the running delivery picks new events up
    dispatching_ = true;
    while (eventCursor_ < events_.size()) {
        TriggerEvent e = events_[eventCursor_++];
        Deliver(e);
    }
    events_.clear();
    eventCursor_ = 0;
    dispatching_ = false;
}

// One event to both sides. An enter or stay needs both colliders registered when it starts;
// once a side has received OnTriggerEnter, it is owed OnTriggerExit, even if the other
// collider goes away inside an earlier callback.
void PhysicsWorld::Deliver(const TriggerEvent& e) {
    auto live = [](const Collider* c, uint32_t id) { return c->worldIndex_ >= 0 && c->id_ == id; };
    uint32_t idA = uint32_t(e.key >> 32), idB = uint32_t(e.key);
    uint8_t sides = e.sides;
    if (e.kind != EventKind::Exit) {
        if (!live(e.a, idA) || !live(e.b, idB)) return;
        auto it = std::lower_bound(current_.begin(), current_.end(), e.key,
                                   [](const TriggerPair& p, uint64_t k) { return p.key < k; });
        if (it == current_.end() || it->key != e.key) return;
        if (e.kind == EventKind::Enter) it->entered = sides;
        else sides &= it->entered;
    }
    if ((sides & 1) && live(e.a, idA)) DeliverSide(e.a, idA, e.b, e.kind);
    if ((sides & 2) && live(e.b, idB)) DeliverSide(e.b, idB, e.a, e.kind);
}

void PhysicsWorld::DeliverSide(Collider* self, uint32_t selfId, Collider* other, EventKind kind) {
    Object* o = self->gameObject();
    DeliverTo(o, other, kind);
    if (self->worldIndex_ < 0 || self->id_ != selfId) return;
    if (Rigidbody* rb = self->body_; rb && rb->gameObject() != o) DeliverTo(rb->gameObject(), other, kind);
}

void PhysicsWorld::DeliverTo(Object* o, Collider* other, EventKind kind) {
    // Only components whose type handles the event receive it (a type unknown to the
    // registry is asked anyway).
    static constexpr uint32_t kBits[] = {kCallbackTriggerEnter, kCallbackTriggerStay, kCallbackTriggerExit};
    const uint32_t bit = kBits[static_cast<int>(kind)];
    if (!o || !(o->callbackMask() & bit) || !o->IsAlive() || !o->activeInHierarchy()) return;
    auto handles = [bit](const Component* c) { return c->IsAlive() && (c->Callbacks() & bit); };
    // The usual case is one receiver: called as it is (nothing runs before it that could
    // destroy it). Several are held by reference, as each may destroy the others.
    Component* only = nullptr;
    int count = 0;
    for (auto& c : o->components())
        if (handles(c.get()) && ++count == 1) only = c.get();
    if (count == 0) return;
    receivers_.clear();
    if (count > 1)
        for (auto& c : o->components())
            if (handles(c.get())) receivers_.emplace_back(c.get());
    static constexpr const char* kNames[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
    for (size_t i = 0; i < (count > 1 ? receivers_.size() : 1); ++i) {
        Component* c = count > 1 ? receivers_[i].Get() : only;
        if (!c) continue;
        if (!o->IsAlive() || !o->activeInHierarchy()) break;
        GuardCallback(*c, kNames[static_cast<int>(kind)], [&] {
            switch (kind) {
                case EventKind::Enter:
                    c->OnTriggerEnter(other);
                    break;
                case EventKind::Stay:
                    c->OnTriggerStay(other);
                    break;
                case EventKind::Exit:
                    c->OnTriggerExit(other);
                    break;
            }
        });
    }
}

}  // namespace engine
