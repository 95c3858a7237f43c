#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/SphereMeshCollision.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace engine {

PEL_REGISTER_TYPE(PhysicsLayerSettings, "PhysicsLayerSettings");

// The layer names and matrix must exist before the first templates name their layers.
PEL_STARTUP_HOOK(BeforeSplashScreen, Physics_LoadLayerSettings) { PhysicsWorld::Instance(); }
// Templates loaded before that moment (tests, tools) still find the layer names.
[[maybe_unused]] static const bool pelLayerNameSource =
    (Layers::SetNameSource([] { PhysicsWorld::Instance(); }), true);

using namespace physics_internal;

Pose physics_internal::WorldPose(const Transform* t) {
    Pose p;
    p.position = t->localPosition();
    p.rotation = t->localRotation();
    p.scale = t->localScale();
    for (const Transform* q = t->parent(); q; q = q->parent()) {
        Vector3 s = q->localScale();
        Quaternion r = q->localRotation();
        p.position = r * (s * p.position) + q->localPosition();
        p.rotation = r * p.rotation;
        p.scale = s * p.scale;
    }
    return p;
}

Pose physics_internal::RelativePose(const Transform* t, const Transform* ancestor) {
    Pose p;
    if (t == ancestor) return p;
    p.position = t->localPosition();
    p.rotation = t->localRotation();
    p.scale = t->localScale();
    for (const Transform* q = t->parent(); q && q != ancestor; q = q->parent()) {
        Vector3 s = q->localScale();
        Quaternion r = q->localRotation();
        p.position = r * (s * p.position) + q->localPosition();
        p.rotation = r * p.rotation;
        p.scale = s * p.scale;
    }
    return p;
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int LayerOf(const Collider* c) {
    int l = c->gameObject()->layer();
    return l >= 0 && l < 32 ? l : 0;
}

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

// The collider a Bullet object stands for (for a body of several colliders, compound child `index`).
Collider* Resolve(const btCollisionObject* o, int index) {
    if (o->getUserIndex() == kKindCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kKindBody) return nullptr;
    const btCollisionShape* shape = o->getCollisionShape();
    if (!shape) return nullptr;
    if (!shape->isCompound()) return static_cast<Collider*>(shape->getUserPointer());
    auto* compound = static_cast<const btCompoundShape*>(shape);
    int n = compound->getNumChildShapes();
    if (n == 0) return nullptr;
    if (index < 0 || index >= n) index = 0;
    return static_cast<Collider*>(compound->getChildShape(index)->getUserPointer());
}

bool SameTransform(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return false;
    return std::abs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}

std::unique_ptr<btCollisionShape> CreateShape(const Collider* c, const ColliderShape& d, Vector3 scale,
                                              ColliderState& s) {
    Vector3 a = glm::abs(scale);
    switch (d.kind) {
        case ColliderShape::Kind::None:
            return nullptr;
        case ColliderShape::Kind::Box: {
            Vector3 half = glm::abs(d.size * scale) * 0.5f;
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            float smallest = std::min(half.x, std::min(half.y, half.z));
            box->setMargin(std::min(0.04f, smallest * 0.5f));
            return box;
        }
        case ColliderShape::Kind::Sphere: {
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
            float across = axis == 0   ? std::max(a.y, a.z)
                           : axis == 1 ? std::max(a.x, a.z)
                                       : std::max(a.x, a.y);
            float r = std::abs(d.radius) * across;
            float h = std::abs(d.height) * a[axis];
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
            for (size_t i = 0; i + 2 < m->triangles.size(); i += 3) {
                int i0 = m->triangles[i], i1 = m->triangles[i + 1], i2 = m->triangles[i + 2];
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
            s.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(s.meshIndices.size() / 3), s.meshIndices.data(),
                static_cast<int>(3 * sizeof(int)), static_cast<int>(s.meshVertices.size()),
                reinterpret_cast<btScalar*>(s.meshVertices.data()), static_cast<int>(sizeof(btVector3)));
            auto mesh = std::make_unique<btBvhTriangleMeshShape>(s.meshArray.get(), true);
            s.edges = std::make_unique<btTriangleInfoMap>();
            btGenerateInternalEdgeInfo(mesh.get(), s.edges.get());
            return mesh;
        }
    }
    return nullptr;
}

// Contacts with a triangle of a mesh collider take the mesh's surface normal near the
// triangle's inner edges, so bodies slide across a road's triangles without bumps.
bool SmoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                       const btCollisionObjectWrapper* w1, int partId1, int index1) {
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1,
                                 BT_TRIANGLE_CONVEX_DOUBLE_SIDED | BT_TRIANGLE_CONCAVE_DOUBLE_SIDED);
    return true;
}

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

// A convex shape, or a compound of convex shapes: sensor pairs of these are tested here
// without contact manifolds; pairs with a mesh go through Bullet's narrowphase.
bool ConvexParts(const btCollisionObject* o) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isConvex()) return true;
    if (!s->isCompound()) return false;
    auto* c = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
        if (!c->getChildShape(i)->isConvex()) return false;
    return true;
}

PhysicsWorld* gSensorWorld = nullptr;

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    std::vector<TriggerEvent> enters, stays;  // scratch of the event build

    void ReservePairs(int pairs);

    // Pairs with a trigger are overlap-tested by the world (SensorPair); the rest go to Bullet.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        constexpr int kSensor = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        bool sensor = (o0->getCollisionFlags() & kSensor) || (o1->getCollisionFlags() & kSensor);
        if (!sensor || !ConvexParts(o0) || !ConvexParts(o1)) {
            btCollisionDispatcher::defaultNearCallback(pair, d, info);
            return;
        }
        if (pair.m_algorithm) {
            pair.m_algorithm->~btCollisionAlgorithm();
            d.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        // Sensors never sleep (static or kept awake), so the pair is always current.
        gSensorWorld->SensorPair(o0, o1);
    }

    Impl() {
        ReservePairs(2048);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // Static objects get their boxes updated when they move (updateSingleAabb).
        world.setForceUpdateAllAabbs(false);
        gContactAddedCallback = SmoothMeshContact;
        dispatcher.setNearCallback(NearCallback);
        RegisterSphereMeshCollision(dispatcher);
        // Broadphase boxes grow by this much when they move (Bullet's default 0.05): a rider
        // moving a few centimetres a step then updates the tree every few steps, not every step.
        gDbvtMargin = 0.25f;
        // Boxes of moving objects also stretch ahead along their motion (by a quarter of their
        // size): riders moving along the road leave their box less often. More stretch keeps
        // more pairs that fail the narrow test; a half is the best measured for riders of
        // spheres and boxes, and costs riders of capsules (dearer pairs) least.
        broadphase.m_prediction = 0.5f;
    }
};

// Grows the broadphase's pair cache to hold `pairs` pairs (it keeps its capacity): a level's
// pair count creeps up for a while as riders spread, and each doubling of the cache on the way
// would otherwise be an allocation inside a step. Bullet has no call for it, so placeholder
// proxies are paired and unpaired before any filter is installed.
void PhysicsWorld::Impl::ReservePairs(int pairs) {
    btOverlappingPairCache* cache = world.getPairCache();
    int n = 2;
    while (n * (n - 1) / 2 < pairs)
        ++n;
    std::vector<btBroadphaseProxy> proxies(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        proxies[size_t(i)].m_uniqueId = i + 1;
        proxies[size_t(i)].m_collisionFilterGroup = proxies[size_t(i)].m_collisionFilterMask = -1;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            cache->addOverlappingPair(&proxies[size_t(i)], &proxies[size_t(j)]);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            cache->removeOverlappingPair(&proxies[size_t(i)], &proxies[size_t(j)], nullptr);
}

PhysicsWorld& PhysicsWorld::Instance() {
    // Never destroyed: components may unregister during static destruction.
    static PhysicsWorld* world = new PhysicsWorld();
    return *world;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
    Layers::SetNameSource(nullptr);  // the names come from here now; no lookup may recurse into it
    gSensorWorld = this;
    matrix_.fill(0xffffffffu);
    impl_->world.setGravity(ToBt(gravity_));
    // Riders rest on one surface at a time: a few solver iterations settle them as well as ten.
    impl_->world.getSolverInfo().m_numIterations = 4;
    colliders_.reserve(1024);
    bodies_.reserve(256);
    current_.reserve(1024);
    next_.reserve(1024);
    events_.reserve(1024);
    impl_->enters.reserve(256);
    impl_->stays.reserve(1024);
    receivers_.reserve(32);
    LoadSettings();
    Engine::Instance().AddSystem(this);
}

PhysicsWorld::~PhysicsWorld() = default;

bool PhysicsWorld::Reset() {
    if (!colliders_.empty() || !bodies_.empty() || stepping_) {
        Log::Errorf(
            "Physics: Reset refused: {} collider(s) and {} body(ies) are still registered; destroy "
            "their objects first.",
            colliders_.size(), bodies_.size());
        return false;
    }
    impl_ = std::make_unique<Impl>();
    current_.clear();
    next_.clear();
    events_.clear();
    eventCursor_ = 0;
    nextId_ = 0;
    stats_ = {};
    matrix_.fill(0xffffffffu);
    gravity_ = Vector3(0, -9.81f, 0);
    impl_->world.setGravity(ToBt(gravity_));
    LoadSettings();
    return true;
}

// ---------------------------------------------------------------------------------------
// Settings

void PhysicsWorld::SetGravity(Vector3 g) {
    gravity_ = g;
    impl_->world.setGravity(ToBt(g));
    for (Rigidbody* b : bodies_) {
        if (!b->state_ || !b->state_->body || !b->useGravity_ || b->isKinematic_) continue;
        b->state_->body->setGravity(ToBt(g));
        b->state_->body->activate(true);
    }
}

void PhysicsWorld::ApplySettings(const PhysicsLayerSettings& settings) {
    for (const auto& layer : settings.layers) {
        if (layer.index < 0 || layer.index > 31) {
            Log::Errorf("Physics: layer \"{}\" has number {}; layer numbers run from 0 to 31. Skipped.",
                        layer.name, layer.index);
            continue;
        }
        if (layer.name.empty()) {
            Log::Errorf("Physics: layer {} has an empty name. Skipped.", layer.index);
            continue;
        }
        int existing = Layers::NameToLayer(layer.name);
        if (existing >= 0 && existing != layer.index) {
            Log::Errorf("Physics: layer name \"{}\" is already layer {}; not given to layer {} too.",
                        layer.name, existing, layer.index);
            continue;
        }
        Layers::SetLayerName(layer.index, layer.name);
    }
    matrix_.fill(0xffffffffu);
    for (const auto& [name, list] : settings.collisions) {
        int a = Layers::NameToLayer(name);
        if (a < 0) {
            Log::Errorf("Physics: collisions: unknown layer \"{}\" (name it under \"layers\"). Skipped.",
                        name);
            continue;
        }
        uint32_t row = 0;
        for (const auto& other : list) {
            int b = Layers::NameToLayer(other);
            if (b < 0) {
                Log::Errorf("Physics: collisions of \"{}\": unknown layer \"{}\". Skipped.", name, other);
                continue;
            }
            row |= 1u << b;
        }
        for (int x = 0; x < 32; ++x) {
            if (row & (1u << x)) continue;
            matrix_[a] &= ~(1u << x);
            matrix_[x] &= ~(1u << a);
        }
    }
    SetGravity(settings.gravity);
    RefilterAll();
}

bool PhysicsWorld::LoadSettings(const std::string& path) {
    auto* settings = Resources::LoadAsset<PhysicsLayerSettings>(path);
    if (!settings) {
        Log::Warningf(
            "Physics: no layer settings at \"{}\" (a PhysicsLayerSettings asset); every layer collides "
            "with every layer.",
            path);
        return false;
    }
    ApplySettings(*settings);
    return true;
}

void PhysicsWorld::ResetCollisionMatrix() {
    matrix_.fill(0xffffffffu);
    RefilterAll();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !(matrix_[a] & (1u << b));
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Errorf("Physics: IgnoreLayerCollision({}, {}): layer numbers run from 0 to 31.", a, b);
        return;
    }
    if (ignore) {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    } else {
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    }
    RefilterAll();
}

uint32_t PhysicsWorld::CollisionMask(int layer) const {
    return layer >= 0 && layer < 32 ? matrix_[layer] : 0;
}

void PhysicsWorld::RefilterAll() {
    // Built objects are re-added with the new filter at the next sync.
    for (Collider* c : colliders_)
        c->builtLayer_ = -1;
}

// ---------------------------------------------------------------------------------------
// Registration

Rigidbody* PhysicsWorld::NearestBody(const Collider* c) const {
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject()->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->worldIndex_ >= 0) return rb;
    return nullptr;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->worldIndex_ >= 0 || !c->gameObject()) return;
    c->worldIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
    c->id_ = ++nextId_;
    c->shapeDirty_ = true;
    c->builtLayer_ = -1;
    if (!c->state_) c->state_ = std::make_unique<ColliderState>();
    Attach(c, NearestBody(c));
}

void PhysicsWorld::RemoveCollider(Collider* c, bool notify) {
    if (c->worldIndex_ < 0) return;
    PurgePairs(c, notify);
    Detach(c);
    int i = c->worldIndex_;
    Collider* last = colliders_.back();
    colliders_[i] = last;
    last->worldIndex_ = i;
    colliders_.pop_back();
    c->worldIndex_ = -1;
    if (notify) DeliverEvents();
}

void PhysicsWorld::ColliderChanged(Collider* c) {
    // A trigger that turns solid (or back) is a different collider to its pairs.
    RemoveCollider(c, true);
    AddCollider(c);
}

void PhysicsWorld::Attach(Collider* c, Rigidbody* body) {
    c->body_ = body;
    c->shapeDirty_ = true;
    if (body) {
        body->colliders_.push_back(c);
        if (!c->isTrigger_) body->structureDirty_ = true;
    }
}

void PhysicsWorld::Detach(Collider* c) {
    if (Rigidbody* b = c->body_) std::erase(b->colliders_, c);
    DestroyColliderObjects(c);
    c->body_ = nullptr;
    c->shapeDirty_ = true;
}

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
        c->body_->structureDirty_ = true;
    }
    s.inBody = false;
    s.shape.reset();
    s.edges.reset();
    s.meshArray.reset();
}

void PhysicsWorld::AddBody(Rigidbody* b) {
    if (b->worldIndex_ >= 0 || !b->gameObject()) return;
    b->worldIndex_ = static_cast<int>(bodies_.size());
    bodies_.push_back(b);
    b->id_ = ++nextId_;
    b->structureDirty_ = true;
    if (!b->state_) b->state_ = std::make_unique<BodyState>();
    // Colliders at and below the body now belong to it, unless a nearer body holds them.
    for (Collider* c : b->gameObject()->GetComponentsInChildren<Collider>(false)) {
        if (c->worldIndex_ < 0 || c->body_ == b || NearestBody(c) != b) continue;
        Detach(c);
        Attach(c, b);
    }
}

void PhysicsWorld::RemoveBody(Rigidbody* b) {
    if (b->worldIndex_ < 0) return;
    int i = b->worldIndex_;
    Rigidbody* last = bodies_.back();
    bodies_[i] = last;
    last->worldIndex_ = i;
    bodies_.pop_back();
    b->worldIndex_ = -1;
    BodyState& bs = *b->state_;
    if (bs.inWorld) impl_->world.removeRigidBody(bs.body.get());
    bs.inWorld = false;
    // The colliders go to the next body up, or become static; their pairs carry on.
    std::vector<Collider*> members = std::move(b->colliders_);
    b->colliders_.clear();
    for (Collider* c : members) {
        c->state_->inBody = false;  // the body's shape goes away with it
        DestroyColliderObjects(c);
        c->body_ = nullptr;
        Attach(c, NearestBody(c));
    }
    bs.body.reset();
    bs.compound.reset();
    b->pendingVelocity_ = Vector3(0);
    b->pendingAngularVelocity_ = Vector3(0);
}

void PhysicsWorld::BodyChanged(Rigidbody* b) { b->structureDirty_ = true; }

// ---------------------------------------------------------------------------------------
// Building

void PhysicsWorld::BuildCollider(Collider* c) {
    DestroyColliderObjects(c);
    ColliderState& s = *c->state_;
    Transform* t = c->transform();
    int layer = LayerOf(c);
    ColliderShape d = c->Shape();
    Pose pose = WorldPose(t);
    s.builtScale = pose.scale;
    s.local = btTransform(btQuaternion::getIdentity(), ToBt(d.center * pose.scale));
    s.shape = CreateShape(c, d, pose.scale, s);
    c->shapeDirty_ = false;
    c->builtLayer_ = layer;
    c->syncedVersion_ = t->version();
    Rigidbody* body = c->body_;
    if (!s.shape) return;
    s.shape->setUserPointer(c);
    if (body && !c->isTrigger_) {
        body->structureDirty_ = true;  // the body's shape takes it
        return;
    }
    s.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = s.object.get();
    o->setCollisionShape(s.shape.get());
    o->setUserPointer(c);
    o->setUserIndex(kKindCollider);
    o->setUserIndex3(body ? static_cast<int>(body->id_) : 0);
    int flags = c->isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (s.edges) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    o->setCollisionFlags(flags);
    // Static objects sleep: Bullet then skips their boxes in its per-step update (Sync updates
    // the box when code moves one); pairs with awake objects are still tested.
    o->forceActivationState(body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    btTransform world = pose.Bt() * s.local;
    o->setWorldTransform(world);
    s.offsetFromRelative = false;
    if (body) s.offset = WorldPose(body->transform()).Bt().inverse() * world;
    impl_->world.addCollisionObject(o, static_cast<int>(1u << layer), static_cast<int>(matrix_[layer]));
    s.objectInWorld = true;
}

void PhysicsWorld::Refilter(Collider* c) {
    int layer = LayerOf(c);
    c->builtLayer_ = layer;
    ColliderState& s = *c->state_;
    if (s.object && s.objectInWorld) {
        impl_->world.removeCollisionObject(s.object.get());
        impl_->world.addCollisionObject(s.object.get(), static_cast<int>(1u << layer),
                                        static_cast<int>(matrix_[layer]));
    } else if (s.inBody && c->body_) {
        c->body_->structureDirty_ = true;
    }
}

// A body's Bullet shape: its one solid collider's shape itself (the Bullet body then sits at
// that shape's pose, `shapeOffset` from the object), or a compound of several (at the
// object's pose); an empty compound when it has none.
void PhysicsWorld::RebuildBody(Rigidbody* b) {
    BodyState& bs = *b->state_;
    if (bs.inWorld) {
        impl_->world.removeRigidBody(bs.body.get());
        bs.inWorld = false;
    }
    Transform* bt = b->transform();
    bs.pose = WorldPose(bt);
    btTransform objectWorld = bs.pose.Bt();
    btTransform inverse = objectWorld.inverse();
    for (Collider* c : b->colliders_) {
        if (c->shapeDirty_) BuildCollider(c);
        else if (c->builtLayer_ != LayerOf(c)) c->builtLayer_ = LayerOf(c);
    }
    int solid = 0;
    for (Collider* c : b->colliders_)
        if (!c->isTrigger_ && c->state_->shape) ++solid;
    std::unique_ptr<btCompoundShape> compound;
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
        if (c->isTrigger_) {
            if (s.object) s.object->setWorldTransform(world);
            continue;
        }
        if (compound) compound->addChildShape(s.offset, s.shape.get());
        s.inBody = true;
        single = c;
        int layer = LayerOf(c);
        group |= 1u << layer;
        mask |= matrix_[layer];
    }
    btCollisionShape* shape =
        compound ? static_cast<btCollisionShape*>(compound.get()) : single->state_->shape.get();
    bs.shapeOffset = compound ? btTransform::getIdentity() : single->state_->offset;
    float mass = std::max(b->mass_, 1e-7f);
    bool kinematic = b->isKinematic_;
    btVector3 inertia(0, 0, 0);
    if (!kinematic && solid > 0) shape->calculateLocalInertia(mass, inertia);
    bool created = false;
    if (!bs.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        bs.body = std::make_unique<btRigidBody>(info);
        created = true;
    } else {
        bs.body->setCollisionShape(shape);
    }
    bs.compound = std::move(compound);  // the previous compound goes only now that nothing uses it
    btRigidBody* rb = bs.body.get();
    rb->setMassProps(kinematic ? 0 : mass, kinematic ? btVector3(0, 0, 0) : inertia);
    int flags = rb->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    rb->updateInertiaTensor();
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
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(btVector3(0, 0, 0));
    }
    btTransform bodyWorld = objectWorld * bs.shapeOffset;
    rb->setWorldTransform(bodyWorld);
    rb->setInterpolationWorldTransform(bodyWorld);
    if (kinematic) {
        rb->forceActivationState(DISABLE_DEACTIVATION);
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0);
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
    impl_->world.addRigidBody(rb, static_cast<int>(group), static_cast<int>(mask));
    bs.inWorld = true;
    bs.sleepWritten = false;
    b->structureDirty_ = false;
    b->syncedVersion_ = bt->version();
}

void PhysicsWorld::EnsureBody(Rigidbody* b) {
    if (b->worldIndex_ < 0) return;
    for (size_t i = 0; i < b->colliders_.size(); ++i) {
        Collider* c = b->colliders_[i];
        if (c->shapeDirty_) BuildCollider(c);
        else if (c->builtLayer_ != LayerOf(c)) Refilter(c);
    }
    if (b->structureDirty_) {
        RebuildBody(b);
    } else if (b->transform()->version() != b->syncedVersion_) {
        BodyState& bs = *b->state_;
        bs.pose = WorldPose(b->transform());
        btTransform t = bs.pose.Bt() * bs.shapeOffset;
        bs.body->setWorldTransform(t);
        if (!b->isKinematic_) {
            bs.body->setInterpolationWorldTransform(t);
            bs.body->activate(true);
        }
        b->syncedVersion_ = b->transform()->version();
    }
}

void PhysicsWorld::SyncColliderPose(Collider* c) {
    Transform* t = c->transform();
    c->syncedVersion_ = t->version();
    Rigidbody* b = c->body_;
    // Re-parenting may move a collider into or out of a body.
    bool owned = b ? t->IsChildOf(b->transform()) : true;
    Rigidbody* nearest = owned && b ? b : NearestBody(c);
    if (nearest != b) {
        Detach(c);
        Attach(c, nearest);
        BuildCollider(c);
        return;
    }
    ColliderState& s = *c->state_;
    if (!s.shape) return;
    if (b && s.object) {
        // A trigger of a body: placed from the body's pose and its own pose within the body.
        const BodyState& bs = *b->state_;
        Pose rel = RelativePose(t, b->transform());
        // (The product may round differently from the walk that built the shape.)
        Vector3 scale = bs.pose.scale * rel.scale;
        if (glm::any(glm::greaterThan(glm::abs(scale - s.builtScale), 1e-5f * glm::abs(s.builtScale)))) {
            BuildCollider(c);
            return;
        }
        rel.position *= bs.pose.scale;
        if (!s.offsetFromRelative || rel.position != s.relativePosition ||
            rel.rotation != s.relativeRotation) {
            s.offset = rel.Bt() * s.local;
            s.relativePosition = rel.position;
            s.relativeRotation = rel.rotation;
            s.offsetFromRelative = true;
        }
        s.object->setWorldTransform(bs.pose.Bt() * s.offset);
        return;
    }
    if (b && t == b->transform() && !s.object) {
        // Part of the body's shape on the body's own object: it moved with the body.
        if (b->state_->pose.scale != s.builtScale) BuildCollider(c);
        return;
    }
    Pose pose = b && t == b->transform() ? b->state_->pose : WorldPose(t);
    if (pose.scale != s.builtScale) {
        BuildCollider(c);
        return;
    }
    btTransform world = pose.Bt() * s.local;
    if (s.object) {
        s.object->setWorldTransform(world);
        impl_->world.updateSingleAabb(s.object.get());
    } else if (s.inBody && t != b->transform()) {
        // Moved within its body: a new place in the body's shape.
        BodyState& bs = *b->state_;
        btTransform offset = bs.pose.Bt().inverse() * world;
        if (SameTransform(offset, s.offset)) return;
        s.offset = offset;
        s.offsetFromRelative = false;
        if (btCompoundShape* compound = bs.compound.get()) {
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                if (compound->getChildShape(i) == s.shape.get())
                    compound->updateChildTransform(i, offset, true);
        } else {
            bs.shapeOffset = offset;
            bs.body->setWorldTransform(bs.pose.Bt() * offset);
            bs.body->setInterpolationWorldTransform(bs.body->getWorldTransform());
        }
        bs.body->activate(true);
    }
}

void PhysicsWorld::Sync() {
    // 1. shapes and filters
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Collider* c = colliders_[i];
        if (c->shapeDirty_) BuildCollider(c);
        else if (c->builtLayer_ != LayerOf(c)) Refilter(c);
    }
    // 2. bodies: rebuilt, or placed where code moved them
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Rigidbody* b = bodies_[i];
        if (b->structureDirty_ || b->transform()->version() != b->syncedVersion_) EnsureBody(b);
    }
    // 3. colliders moved by code
    for (size_t i = 0; i < colliders_.size(); ++i) {
        Collider* c = colliders_[i];
        if (c->transform()->version() != c->syncedVersion_) SyncColliderPose(c);
    }
    // 4. bodies whose colliders changed owner or scale in 3
    for (size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i]->structureDirty_) RebuildBody(bodies_[i]);
}

// ---------------------------------------------------------------------------------------
// Stepping

void PhysicsWorld::WriteBack() {
    for (Rigidbody* b : bodies_) {
        BodyState& bs = *b->state_;
        if (!bs.inWorld || b->isKinematic_) continue;
        btRigidBody* rb = bs.body.get();
        if (!rb->isActive()) {
            if (bs.sleepWritten) continue;
            bs.sleepWritten = true;  // the pose it fell asleep in
        } else {
            bs.sleepWritten = false;
        }
        btTransform t = rb->getWorldTransform() * bs.shapeOffset.inverse();
        Transform* tr = b->transform();
        bs.pose.position = FromBt(t.getOrigin());
        if (b->freezeRotation()) {
            tr->SetPosition(bs.pose.position);
        } else {
            bs.pose.rotation = FromBt(t.getRotation());
            tr->SetPositionAndRotation(bs.pose.position, bs.pose.rotation);
        }
        b->syncedVersion_ = tr->version();
        for (Collider* c : b->colliders_) {
            ColliderState& s = *c->state_;
            if (s.object) s.object->setWorldTransform(t * s.offset);
            c->syncedVersion_ = c->transform()->version();
        }
    }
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
    struct Part {
        Collider* collider = nullptr;
        const btCollisionShape* shape = nullptr;
        btTransform pose;
    };
    auto count = [](const btCollisionObject* o) {
        const btCollisionShape* s = o->getCollisionShape();
        return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : 1;
    };
    auto part = [](const btCollisionObject* o, int i) {
        Part p;
        const btCollisionShape* s = o->getCollisionShape();
        if (!s->isCompound()) {
            p.collider = Resolve(o, 0);
            p.shape = s;
            p.pose = o->getWorldTransform();
        } else {
            auto* c = static_cast<const btCompoundShape*>(s);
            p.shape = c->getChildShape(i);
            p.collider = static_cast<Collider*>(p.shape->getUserPointer());
            p.pose = o->getWorldTransform() * c->getChildTransform(i);
        }
        return p;
    };
    int n0 = count(o0), n1 = count(o1);
    for (int i = 0; i < n0; ++i) {
        Part a = part(o0, i);
        if (!a.collider) continue;
        for (int j = 0; j < n1; ++j) {
            Part b = part(o1, j);
            if (!b.collider || a.collider == b.collider || !PairAllowed(a.collider, b.collider)) continue;
            if (!ConvexOverlap(a.shape, a.pose, b.shape, b.pose)) continue;
            Collider* x = a.collider;
            Collider* y = b.collider;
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

void PhysicsWorld::Step(float dt) {
    if (stepping_) {
        Log::Error("Physics: Step was called from inside a physics step (a trigger event?); ignored.");
        return;
    }
    if (!(dt > 0)) return;
    stepping_ = true;
    double t0 = Now();
    Sync();
    double t1 = Now();
    next_.clear();
    impl_->world.stepSimulation(dt, 0, dt);
    double t2 = Now();
    WriteBack();
    double t3 = Now();
    CollectPairs();
    stats_.events = static_cast<int>(events_.size());
    DeliverEvents();
    double t4 = Now();
    stepping_ = false;
    stats_.bodies = static_cast<int>(bodies_.size());
    stats_.colliders = static_cast<int>(colliders_.size());
    stats_.triggerPairs = static_cast<int>(current_.size());
    stats_.syncSeconds = t1 - t0;
    stats_.simulateSeconds = t2 - t1;
    stats_.writeSeconds = t3 - t2;
    stats_.triggerSeconds = t4 - t3;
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
        try {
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
        } catch (const std::exception& ex) {
            Log::Exception(ex, fmt::format("{} of \"{}\"", kNames[static_cast<int>(kind)], o->name()));
        } catch (...) {
            Log::Errorf("Physics: {} of \"{}\" threw a non-standard exception.",
                        kNames[static_cast<int>(kind)], o->name());
        }
    }
}

// ---------------------------------------------------------------------------------------
// Queries

namespace {

struct RayCallback final : btCollisionWorld::RayResultCallback {
    uint32_t mask;
    bool triggers;
    Collider* collider = nullptr;
    btVector3 normal{0, 0, 0};

    RayCallback(uint32_t m, bool t) : mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = Resolve(r.m_collisionObject, index);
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
        if (cp.getDistance() > 0) return 0;
        bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        Collider* c = Resolve(o, firstIsProbe ? index1 : index0);
        if (!c || !(mask & (1u << LayerOf(c))) || (c->isTrigger() && !triggers)) return 0;
        out->push_back(c);
        return 0;
    }
};

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                           RaycastHit* hit, QueryTriggerInteraction triggers) {
    float len = glm::length(direction);
    if (!(len > 0) || !(maxDistance > 0)) return false;
    Sync();
    impl_->world.updateAabbs();
    Vector3 dir = direction / len;
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e4f;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * reach);
    RayCallback cb(layerMask, triggers == QueryTriggerInteraction::Collide);
    impl_->world.rayTest(from, to, cb);
    if (!cb.collider) return false;
    if (hit) {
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
    if (!(radius >= 0)) return 0;
    Sync();
    impl_->world.updateAabbs();
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb(&probe, layerMask, triggers == QueryTriggerInteraction::Collide, &results);
    impl_->world.contactTest(&probe, cb);
    std::sort(results.begin(), results.end(),
              [](const Collider* a, const Collider* b) { return a->id_ < b->id_; });
    results.erase(std::unique(results.begin(), results.end()), results.end());
    return static_cast<int>(results.size());
}

// ---------------------------------------------------------------------------------------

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
