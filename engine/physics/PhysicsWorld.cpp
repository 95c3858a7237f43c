// The physics world: its construction, the layer settings and matrix, and the registration
// of colliders and bodies (which body a collider belongs to). Shapes, the step, triggers and
// queries are in the other Physics*.cpp files (see PhysicsWorldImpl.h).
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/SphereMeshCollision.h"

namespace engine {

PEL_REGISTER_TYPE(PhysicsLayerSettings, "PhysicsLayerSettings");

// The layer names and matrix must exist before the first templates name their layers.
PEL_STARTUP_HOOK(BeforeSplashScreen, Physics_LoadLayerSettings) { PhysicsWorld::Instance(); }
// Templates loaded before that moment (tests, tools) still find the layer names.
[[maybe_unused]] static const bool pelLayerNameSource =
    (Layers::SetNameSource([] { PhysicsWorld::Instance(); }), true);

using namespace physics_internal;

PhysicsWorld::Impl::Impl() {
    ReservePairs(2048);
    nearParts.reserve(64);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static objects get their boxes updated when they move (updateSingleAabb).
    world.setForceUpdateAllAabbs(false);
    gContactAddedCallback = SmoothMeshContact;
    dispatcher.setNearCallback(NearCallback);
    RegisterSphereMeshCollision(dispatcher);
    // The broadphase's tree (kept for queries; pairs come from its grid) lets a moved box grow
    // by this much (Bullet's default 0.05) and stretch ahead along its motion by a quarter of
    // its size: a rider moving a few centimetres a step then updates the tree every few steps.
    gDbvtMargin = 0.25f;
    broadphase.m_prediction = 0.5f;
}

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
    sorting_.reserve(1024);
    events_.reserve(1024);
    impl_->enters.reserve(256);
    impl_->stays.reserve(1024);
    receivers_.reserve(32);
    LoadSettings();
    Engine::Instance().AddSystem(this);
}

PhysicsWorld::~PhysicsWorld() = default;

bool PhysicsWorld::Reset() {
    // Registered components own Bullet objects that sit in the current world, so it cannot be
    // replaced under them. Inside a step it is still in use as well.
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
    // Ids can start again because no collider or body is registered and the pairs and events that
    // held old ids were just cleared.
    nextId_ = 0;
    stats_ = {};
    // These defaults stand if the settings asset cannot be loaded below.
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
    // Setting the gravity of a Bullet world passes over sleeping bodies, so each dynamic body gets
    // it here and is woken; a body at rest would otherwise stay asleep under the new gravity.
    // Bodies not built yet get the value in `RebuildBody`.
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
        // A name may stand for one layer only, since lookups go from name to number. Giving the
        // same name to the same number again is accepted.
        if (existing >= 0 && existing != layer.index) {
            Log::Errorf("Physics: layer name \"{}\" is already layer {}; not given to layer {} too.",
                        layer.name, existing, layer.index);
            continue;
        }
        Layers::SetLayerName(layer.index, layer.name);
    }
    // The matrix starts again from all set, so the listed collisions replace earlier ones instead
    // of adding to them.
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
            // Builds the set of layers this one may touch: a list naming layers 0 and 3 gives
            // binary 1001.
            row |= 1u << b;
        }
        // Clears both rows to keep the matrix symmetric. If A lists B but B has a list without A,
        // the pass for B clears the pair, so two layers with lists must name each other. A layer
        // with a list must also name itself to collide with itself, while a layer without one
        // loses only what others leave out.
        for (int x = 0; x < 32; ++x) {
            if (row & (1u << x)) continue;
            matrix_[a] &= ~(1u << x);
            matrix_[x] &= ~(1u << a);
        }
    }
    // Runs after the matrix is filled; with `RefilterAll` it carries the settings over to objects
    // that already exist.
    SetGravity(settings.gravity);
    RefilterAll();
}

bool PhysicsWorld::LoadSettings(const std::string& path) {
    auto* settings = Resources::LoadAsset<PhysicsLayerSettings>(path);
    // A missing asset leaves gravity, names and matrix as they were.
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
    // Numbers outside 0 to 31 count as not ignored; checking first also keeps the shift and the
    // array access in range.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !(matrix_[a] & (1u << b));
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Errorf("Physics: IgnoreLayerCollision({}, {}): layer numbers run from 0 to 31.", a, b);
        return;
    }
    // Both rows change together, since `PairAllowed` reads only one of them and the pair filter
    // needs both to agree.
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
    // An invalid layer gives an empty mask, which matches no layer.
    return layer >= 0 && layer < 32 ? matrix_[layer] : 0;
}

void PhysicsWorld::RefilterAll() {
    // Built objects are re-added with the new filter at the next sync.
    for (Collider* c : colliders_)
        c->builtLayer_ = -1;
    filtersDirty_ = true;
}

// ---------------------------------------------------------------------------------------
// Registration

Rigidbody* PhysicsWorld::NearestBody(const Collider* c) const {
    // The walk starts at the collider's own object. Bodies that are not registered are passed
    // over, so a disabled body leaves its colliders to the next one up.
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject()->components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->worldIndex_ >= 0) return rb;
    return nullptr;
}

void PhysicsWorld::AddCollider(Collider* c) {
    if (c->worldIndex_ >= 0 || !c->gameObject()) return;
    c->worldIndex_ = static_cast<int>(colliders_.size());
    c->syncTransform_ = c->transform();
    colliders_.push_back(c);
    c->id_ = ++nextId_;
    c->shapeDirty_ = true;
    c->builtLayer_ = -1;
    filtersDirty_ = true;
    if (!c->state_) c->state_ = std::make_unique<ColliderState>();
    Attach(c, NearestBody(c));
}

void PhysicsWorld::RemoveCollider(Collider* c, bool notify) {
    if (c->worldIndex_ < 0) return;
    // The pairs go first, so exits for the other colliders are queued from the pair list before
    // this collider is taken apart.
    PurgePairs(c, notify);
    Detach(c);
    int i = c->worldIndex_;
    Collider* last = colliders_.back();
    // Fills the gap with the last entry, which avoids shifting the list but changes its order. If
    // `c` is itself the last entry, it gets its own index back for a moment, so -1 must be
    // assigned after this.
    colliders_[i] = last;
    last->worldIndex_ = i;
    colliders_.pop_back();
    c->worldIndex_ = -1;
    // Events go out last, once the lists agree again, because callbacks may add or remove
    // colliders.
    if (notify) DeliverEvents();
}

void PhysicsWorld::ColliderChanged(Collider* c) {
    // A trigger that turns solid (or back) is a different collider to its pairs.
    RemoveCollider(c, true);
    // Registering again gives a new id, so an overlap that goes on is reported as an enter at the
    // next step.
    AddCollider(c);
}

void PhysicsWorld::Attach(Collider* c, Rigidbody* body) {
    ++ownerChanges_;
    c->body_ = body;
    c->followBody_ = nullptr;
    c->shapeDirty_ = true;
    filtersDirty_ = true;
    if (body) {
        body->colliders_.push_back(c);
        if (!c->isTrigger_) body->structureDirty_ = true;
    }
}

void PhysicsWorld::Detach(Collider* c) {
    if (Rigidbody* b = c->body_) std::erase(b->colliders_, c);
    DestroyColliderObjects(c);
    c->body_ = nullptr;
    ++ownerChanges_;
    c->followBody_ = nullptr;
    c->shapeDirty_ = true;
    filtersDirty_ = true;
}

void PhysicsWorld::AddBody(Rigidbody* b) {
    if (b->worldIndex_ >= 0 || !b->gameObject()) return;
    b->worldIndex_ = static_cast<int>(bodies_.size());
    b->syncTransform_ = b->transform();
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
    DropSensors(b);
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

}  // namespace engine
