#pragma once
// Internal to the physics world's files: the world's Bullet objects (PhysicsWorld::Impl) and
// the helpers its files share. Not for other folders.
//   PhysicsWorld.cpp     construction, layer settings, registration of colliders and bodies
//   PhysicsShapes.cpp    Bullet shapes, collider objects and bodies built from the components
//   PhysicsStep.cpp      one step: sync in, simulate, write back
//   PhysicsPairs.cpp     the broadphase: which objects' boxes overlap (a grid, each step)
//   PhysicsTriggers.cpp  sensor overlap tests, trigger pairs and their events
//   PhysicsQueries.cpp   raycasts and overlap queries

#include <cstdint>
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
        return Allows(o0->getCollisionFlags(), o0->getUserIndex3(), o1->getCollisionFlags(),
                      o1->getUserIndex3());
    }
    // The rules past the layers, from the objects' collision flags and body ids (user index 3).
    static bool Allows(int f0, int b0, int f1, int b1) {
        constexpr int kFixed = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT;
        constexpr int kSensor = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if ((f0 & btCollisionObject::CF_STATIC_OBJECT) && (f1 & btCollisionObject::CF_STATIC_OBJECT))
            return false;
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

// The world whose SensorPair the near callback and the broadphase feed (there is one).
inline PhysicsWorld* gSensorWorld = nullptr;

// ConvexParts as noted on the object when its shape was set (MarkConvexParts), else asked.
inline bool ConvexNoted(const btCollisionObject* o) {
    int noted = o->getUserIndex2();
    return noted >= 0 ? noted == 1 : ConvexParts(o);
}
// Whether the world tests a pair itself (SensorPair) rather than through Bullet's narrowphase:
// a trigger on one side, and convex shapes only on both (a mesh needs Bullet's manifolds).
inline bool SensorTested(int f0, bool convex0, int f1, bool convex1) {
    return ((f0 | f1) & btCollisionObject::CF_NO_CONTACT_RESPONSE) && convex0 && convex1;
}
inline bool SensorTested(const btCollisionObject* o0, const btCollisionObject* o1) {
    return SensorTested(o0->getCollisionFlags(), ConvexNoted(o0), o1->getCollisionFlags(), ConvexNoted(o1));
}

// A convex part of a physics object as the trigger tests of one step see it: made once per
// object and step, not once per pair (an object in a crowd is in many pairs, and its shapes
// and their compound are each a cache miss away).
struct SensorPart {
    btTransform pose;  // in the world, this step
    btVector3 extent;  // a box's half extents (with margin); a ball's radius in x
    float reach;       // radius of a ball about the pose's origin holding the part
    int type;          // the shape's Bullet type
    const btCollisionShape* shape;
    Collider* collider;  // null when the shape stands for none
};
// Appends the parts of `o` (a compound: each child; else its shape) to `out`.
void AppendSensorParts(const btCollisionObject* o, std::vector<SensorPart>& out);

// The broadphase. Bullet's tree finds pairs by re-colliding every proxy that leaves its grown
// box with the whole tree and re-finding each pair it still has in the pair cache; with riders
// crowding a road that is most of a step. Here the pairs are found afresh each step from a
// uniform grid of the proxies' boxes (each box in the cells it covers, each pair tested in
// the one cell where the two boxes' cell ranges begin to overlap), which costs the proxies
// and the pairs that share cells, no more. Static objects never pair with each other (see
// PairFilter), so their boxes have a grid of their own, made again only when one of them is
// added, removed or moved (a static object is made and re-added static, never turned; nor
// are its flags changed in the world). The rules of PairFilter are applied here from copies
// of the objects' flags in the boxes.
// Pairs the world tests itself (SensorTested) go straight to `sensorPair` and never enter
// the pair cache; the rest are kept in the cache while their boxes overlap (a pair found
// again keeps its manifold) and dropped the step they part. The tree stays for raycasts and
// overlap queries, and takes the boxes that moved when a query comes (a crowd's steps mostly
// have none).
// With few moving proxies Bullet's tree is the cheaper way (a grid made afresh costs its
// making, the tree's pairs mostly stay): the tree then finds the pairs as Bullet has it, all
// of them in the cache (trigger pairs then reach the world through the near callback), until
// the moving proxies are many again.
class GridBroadphase final : public btDbvtBroadphase {
public:
    using SensorPairFn = void (*)(const SensorPart* a, int na, const SensorPart* b, int nb);
    explicit GridBroadphase(SensorPairFn sensorPair) : sensorPair_(sensorPair) { m_deferedcollide = grid_; }
    // Whether the grid finds the pairs (else the tree); for tests.
    bool gridding() const { return grid_; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    // Queries walk the tree: brought up to date first (see setAabb).
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin = btVector3(0, 0, 0),
                 const btVector3& aabbMax = btVector3(0, 0, 0)) override {
        RefreshTree();
        btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
    }
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override {
        RefreshTree();
        btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
    }

private:
    // Boxes of one kind pair alike: the kind ("class") of a box is its layers and mask and the
    // collision flags PairFilter reads, so whether two kinds may pair is known once
    // (`meets_`). At most kClasses kinds are told apart; boxes of further kinds share the last,
    // which pairs with every kind and leaves the rules to PairTouching.
    static constexpr int kClasses = 16;
    static constexpr int kLanes = 4;
    struct Box {
        // What a pair of touching boxes reads (PairTouching), first, in one cache line.
        // Its object's, for the pair filter (PairFilter::Allows) and SensorTested: read once a
        // step here rather than once a pair.
        int flags, body, id;  // id: the proxy's unique id
        int group, mask;
        bool convex;
        bool big;     // covers too many cells: tested against every box instead
        uint8_t cls;  // its kind
        // Its object's parts in parts_ (SensorPart), made when put in the grid or at its first
        // sensor pair of the step.
        int partsStamp;
        uint32_t firstPart, partCount;
        btBroadphaseProxy* proxy;
        float min[3], max[3];
        int cell[3], last[3];  // the cells of `min` and `max`
    };
    struct Entry {
        uint64_t cell;  // packed cell coordinates
        uint32_t box;
        // Low 3 bits: bit k set when the cell is the box's first along axis k. Two boxes sharing
        // a cell are tested there when, along each axis, it is the first of one of them: the
        // first cell they share. Above them, the box's kind. Within a bucket entries are in
        // order of this, so the runs of one kind and first cells pair or not as a whole.
        uint32_t sort;
    };
    struct Bounds {
        float min[3], max[3];
    };
    // One grid: the boxes, their entries (one per box and cell covered) in buckets by a hash
    // of the cell, and the boxes too big for it.
    struct Grid {
        std::vector<Box> boxes;
        std::vector<Bounds> bounds;  // the boxes' again, packed close for the pair loops
        std::vector<Entry> entries, sorted;
        // The bounds of the boxes of `sorted`, alike in order, by coordinate (lows x, y, z, then
        // highs), each list with kLanes - 1 more after its end, so that a cell's boxes are
        // tested kLanes at a time.
        std::vector<float> sortedBounds[6];
        std::vector<uint32_t> buckets;  // start of each bucket's entries in `sorted`, and the end
        std::vector<uint32_t> big;
        int bits = 0;
    };
    struct Kind {
        int group, mask, flags;
    };
    // `parts`: the convex boxes' sensor parts made as they are put in (else at their first pair).
    void Build(Grid& g, const std::vector<btBroadphaseProxy*>& proxies, bool parts);
    static uint32_t TouchLanes(const Grid& g, uint32_t i, uint32_t j);
    void PairRuns(Grid& m, uint32_t i0, uint32_t i1, uint32_t j0, uint32_t j1);
    uint8_t ClassOf(int group, int mask, int flags);
    // Whether entries with these sort keys pair: kinds that meet, first cells that cover all axes.
    bool Meet(uint32_t s, uint32_t t) const { return ((s | t) & 7) == 7 && (meets_[s >> 3] >> (t >> 3) & 1); }
    static bool Static(const btBroadphaseProxy* p);
    static uint32_t FirstBits(const Box& b, int x, int y, int z);
    // Boxes overlap (touching counts, as in Bullet's tree). All six tests, then one branch: in a
    // crowd whether two boxes touch is a coin toss.
    template <class A, class B>
    static bool Touch(const A& a, const B& b) {
        return (a.min[0] <= b.max[0]) & (a.max[0] >= b.min[0]) & (a.min[1] <= b.max[1]) &
               (a.max[1] >= b.min[1]) & (a.min[2] <= b.max[2]) & (a.max[2] >= b.min[2]);
    }
    void Pair(Box& a, Box& b);          // when they touch
    void PairTouching(Box& a, Box& b);  // they touch
    void Parts(Box& b);
    void UseGrid(bool grid, btDispatcher* dispatcher);
    void RefreshTree();

    SensorPairFn sensorPair_;
    std::vector<btBroadphaseProxy*> moving_, fixed_;  // proxies of static objects in fixed_
    Grid movingGrid_, fixedGrid_;
    std::vector<SensorPart> parts_;
    std::vector<Entry> byKind_;                  // scratch of Build
    std::vector<Kind> kinds_;                    // the kinds met so far, by class
    uint16_t meets_[kClasses] = {};              // bit d of meets_[c]: boxes of classes c and d may pair
    static constexpr int kSorts = kClasses * 8;  // sort keys of entries
    uint64_t meetKeys_[kSorts][2] = {};          // bit t of row s: Meet(s, t)
    bool fixedDirty_ = true;
    bool grid_ = false;
    bool treeStale_ = false;  // boxes moved since the tree last took them (grid only)
    // Marks the cache pairs found this step, in btBroadphasePair::m_internalTmpValue (a field the
    // hashed pair cache and the dispatcher leave alone; a new pair starts at 0).
    int stamp_ = 0;
};

}  // namespace physics_internal

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    physics_internal::GridBroadphase broadphase{SensorPairOf};
    btSequentialImpulseConstraintSolver solver;
    physics_internal::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    physics_internal::PairFilter filter;
    std::vector<TriggerEvent> enters, stays;  // scratch of the event build

    Impl();
    void ReservePairs(int pairs);

    // Pairs with a trigger are overlap-tested by the world (SensorPair); the rest go to Bullet.
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);
    static void SensorPairOf(const physics_internal::SensorPart* a, int na,
                             const physics_internal::SensorPart* b, int nb);
    std::vector<physics_internal::SensorPart> nearParts;  // scratch of NearCallback
};

}  // namespace engine
