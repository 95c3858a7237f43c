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

bool ConvexOverlap(const SensorPart& a, const SensorPart& b) {
    const btTransform& ta = a.pose;
    const btTransform& tb = b.pose;
    // Parts whose balls are apart first (most pairs in a crowd); the slack leaves every
    // touching case, rounding included, to the exact tests below.
    float reach = (a.reach + b.reach) * 1.0001f + 1e-6f;
    if ((tb.getOrigin() - ta.getOrigin()).length2() > reach * reach) return false;
    int ka = a.type, kb = b.type;
    if (ka == BOX_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
        return BoxesOverlap(a.extent, ta, b.extent, tb);
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE) {
        float r = a.extent.x() + b.extent.x();
        return (ta.getOrigin() - tb.getOrigin()).length2() <= r * r;
    }
    if (ka == SPHERE_SHAPE_PROXYTYPE && kb == BOX_SHAPE_PROXYTYPE)
        return BallBoxOverlap(ta.getOrigin(), a.extent.x(), b.extent, tb);
    if (ka == BOX_SHAPE_PROXYTYPE && kb == SPHERE_SHAPE_PROXYTYPE)
        return BallBoxOverlap(tb.getOrigin(), b.extent.x(), a.extent, ta);
    auto* ca = static_cast<const btConvexShape*>(a.shape);
    auto* cb = static_cast<const btConvexShape*>(b.shape);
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

void physics_internal::AppendSensorParts(const btCollisionObject* o, std::vector<SensorPart>& out) {
    const btCollisionShape* s = o->getCollisionShape();
    const bool compound = s->isCompound();
    const int n = compound ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : 1;
    for (int i = 0; i < n; ++i) {
        SensorPart& p = out.emplace_back();
        if (compound) {
            auto* c = static_cast<const btCompoundShape*>(s);
            p.shape = c->getChildShape(i);
            p.pose = o->getWorldTransform() * c->getChildTransform(i);
            p.collider = static_cast<Collider*>(p.shape->getUserPointer());
        } else {
            p.shape = s;
            p.pose = o->getWorldTransform();
            p.collider = Resolve(o, 0);
        }
        p.type = p.shape->getShapeType();
        if (p.type == BOX_SHAPE_PROXYTYPE) {
            p.extent = static_cast<const btBoxShape*>(p.shape)->getHalfExtentsWithMargin();
            p.reach = p.extent.length();
        } else if (p.type == SPHERE_SHAPE_PROXYTYPE) {
            float r = static_cast<const btSphereShape*>(p.shape)->getRadius();
            p.extent = btVector3(r, r, r);
            p.reach = r;
        } else {
            btVector3 center;
            float radius;
            p.shape->getBoundingSphere(center, radius);
            p.extent = btVector3(0, 0, 0);
            p.reach = center.length() + radius;
        }
    }
}

// Pairs the broadphase hands over (GridBroadphase): tested by the world, never cached.
void PhysicsWorld::Impl::SensorPairOf(const SensorPart* a, int na, const SensorPart* b, int nb) {
    gSensorWorld->SensorPair(a, na, b, nb);
}

// Pairs in the cache: with the broadphase's grid, pairs for Bullet's narrowphase whose boxes
// overlap this step; with its tree, every pair whose grown boxes overlap, trigger pairs
// among them (tested here by the world).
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
    // Sensors never sleep (static or kept awake), so the pair is always current. Its boxes
    // (this step's, around the shapes) apart, no part can touch: the tree keeps a pair while
    // its grown boxes overlap, and drops it some steps after they part.
    if (!TestAabbAgainstAabb2(pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax, pair.m_pProxy1->m_aabbMin,
                              pair.m_pProxy1->m_aabbMax))
        return;
    std::vector<SensorPart>& parts = gSensorWorld->impl_->nearParts;
    parts.clear();
    AppendSensorParts(o0, parts);
    const int n0 = static_cast<int>(parts.size());
    AppendSensorParts(o1, parts);
    gSensorWorld->SensorPair(parts.data(), n0, parts.data() + n0, static_cast<int>(parts.size()) - n0);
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

// The colliders of two physics objects' parts (a body of several: each compound child) that
// overlap, as trigger pairs. Runs inside the Bullet step, at the poses the step starts from.
// The shapes are tested before the colliders are looked at: most pairs of parts in a crowd
// are apart.
void PhysicsWorld::SensorPair(const SensorPart* a, int na, const SensorPart* b, int nb) {
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            if (!ConvexOverlap(a[i], b[j])) continue;
            Collider* x = a[i].collider;
            Collider* y = b[j].collider;
            if (!x || !y || x == y || !PairAllowed(x, y)) continue;
            if (x->id_ > y->id_) std::swap(x, y);
            next_.push_back({(uint64_t(x->id_) << 32) | y->id_, x, y, 0});
        }
}

// next_ in key order. A crowd has thousands of pairs a step, in the broadphase's order: sorted
// by their keys' bytes (least significant first, each a stable counting pass), skipping the
// bytes no key differs in (ids are small: most of them).
void PhysicsWorld::SortPairs() {
    auto byKey = [](const TriggerPair& x, const TriggerPair& y) { return x.key < y.key; };
    const size_t n = next_.size();
    if (n < 256) {
        std::sort(next_.begin(), next_.end(), byKey);
        return;
    }
    uint32_t counts[8][256] = {};
    for (const TriggerPair& p : next_)
        for (int d = 0; d < 8; ++d)
            ++counts[d][(p.key >> (8 * d)) & 0xff];
    sorting_.resize(n);
    for (int d = 0; d < 8; ++d) {
        uint32_t* c = counts[d];
        if (c[(next_[0].key >> (8 * d)) & 0xff] == n) continue;  // every key has this byte
        uint32_t start = 0;
        for (int b = 0; b < 256; ++b) {
            uint32_t k = c[b];
            c[b] = start;
            start += k;
        }
        for (const TriggerPair& p : next_)
            sorting_[c[(p.key >> (8 * d)) & 0xff]++] = p;
        std::swap(next_, sorting_);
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
    SortPairs();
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
    const uint32_t stamp = StaysStamp();
    while (i < current_.size() || j < next_.size()) {
        if (j == next_.size() || (i < current_.size() && current_[i].key < next_[j].key)) {
            const TriggerPair& p = current_[i++];
            if (p.entered) events_.push_back({EventKind::Exit, p.entered, p.key, p.a, p.b});
        } else if (i == current_.size() || next_[j].key < current_[i].key) {
            const TriggerPair& p = next_[j++];
            enters.push_back({EventKind::Enter, 3, p.key, p.a, p.b});
        } else {
            TriggerPair& p = next_[j++];
            const TriggerPair& was = current_[i++];
            p.entered = was.entered;
            if (!p.entered) continue;
            // Whether a stay reaches a side is looked up again only after a change that may
            // change it (a crowd keeps thousands of pairs, each a few cache misses away).
            if (was.staysStamp == stamp) p.stays = was.stays;
            else p.stays = HandlesStay(p.a) || HandlesStay(p.b);
            p.staysStamp = stamp;
            if (p.stays) stays.push_back({EventKind::Stay, p.entered, p.key, p.a, p.b});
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
