#pragma once
// The physics world (on Bullet): one per process, stepped by the frame loop after
// FixedUpdate with the fixed step length (Time::fixedDeltaTime()).
//
// One step, in this order (PhysicsWorld::Step):
//   1. sync      colliders and bodies built or rebuilt where they changed; transforms moved
//                by code since the last step pushed to the physics objects
//   2. simulate  one Bullet step of `dt` seconds
//   3. write     poses of moving dynamic bodies written back to their transforms
//   4. triggers  overlapping pairs that involve a trigger compared with the previous
//                step's; events delivered: exits, then enters, then stays (each group in
//                the order the colliders were enabled)
// Overlaps are those of the poses the step starts from (after code moved things), so a body
// that falls into a trigger during step N reports it in step N + 1.
//
// Trigger events. A pair is one trigger collider and another collider (solid or trigger)
// whose layers collide (the layer matrix of Configs/PhysicsLayers) and where at least one
// of the two belongs to a Rigidbody. Colliders of one body never pair. For each pair:
// OnTriggerEnter in the first step it overlaps, OnTriggerStay in every later step, and
// OnTriggerExit in the first step it no longer does, or at once when one of the colliders is
// disabled, deactivated or destroyed (the remaining side receives it). Receivers: every
// component of the collider's object and, when the collider belongs to a body on another
// object, every component of the body's object; the argument is the other collider.
// Disabled components receive trigger events too; components of inactive objects do not.
// Handlers may move, create, deactivate and destroy objects (a pair whose collider goes away
// gets its exit instead of its remaining events); a handler that throws is logged.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

class btCollisionObject;

namespace engine::physics_internal {
struct SensorPart;
}

namespace engine {

// The physics layer configuration asset ("Configs/PhysicsLayers"):
//   {"asset": "PhysicsLayerSettings",
//    "gravity": [0, -9.81, 0],
//    "layers": [{"index": 8, "name": "Rider"}, ...],
//    "collisions": {"Rider": ["Default", "PickUp"], ...}}
// `layers` names layer numbers (0 to 31). A layer listed in `collisions` collides only with
// the layers in its list; a layer not listed there collides with every layer. A pair of
// layers collides when neither side excludes the other.
class PhysicsLayerSettings : public Asset {
public:
    struct Layer {
        int index = 0;
        std::string name;
        PEL_FIELDS(index, name)
    };
    Vector3 gravity{0, -9.81f, 0};
    std::vector<Layer> layers;
    std::map<std::string, std::vector<std::string>> collisions;
    PEL_FIELDS(gravity, layers, collisions)
};

enum class QueryTriggerInteraction { Ignore, Collide };

struct RaycastHit {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0;
    Collider* collider = nullptr;  // valid within the calling function only
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    Transform* transform() const { return collider ? collider->transform() : nullptr; }
};

// What the last step did (for benchmarks and the debug console); times in seconds, measured
// while the engine profiles (Engine::SetProfiling), zeros otherwise.
struct PhysicsStepStats {
    int bodies = 0;
    int colliders = 0;
    int triggerPairs = 0;
    int events = 0;
    double syncSeconds = 0, simulateSeconds = 0, writeSeconds = 0, triggerSeconds = 0;
};

class PhysicsWorld final : public EngineSystem {
public:
    // The world, created on first use: loads "Configs/PhysicsLayers" (names the layers and
    // sets the collision matrix) and joins the frame loop.
    static PhysicsWorld& Instance();

    void FixedStep(float dt) override { Step(dt); }
    // One physics step of `dt` seconds (> 0) with its trigger events. Not re-entrant: a call
    // from inside a trigger event is refused with an error.
    void Step(float dt);

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);

    // Applies a layer configuration: layer names (engine::Layers), gravity, the matrix.
    // Problems (unknown names, numbers out of range) are logged and skipped.
    void ApplySettings(const PhysicsLayerSettings& settings);
    // Loads and applies the asset at `path`; false (logged, defaults kept) when missing.
    bool LoadSettings(const std::string& path = "Configs/PhysicsLayers");
    // Every layer collides with every layer.
    void ResetCollisionMatrix();
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    // Bit i set: `layer` collides with layer i.
    uint32_t CollisionMask(int layer) const;

    // Queries see the current transforms (changes since the last step are synchronised first).
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit* hit,
                 QueryTriggerInteraction triggers);
    // Colliders overlapping the ball, appended to `results` (cleared first), in registration order.
    int OverlapSphere(Vector3 center, float radius, uint32_t layerMask, std::vector<Collider*>& results,
                      QueryTriggerInteraction triggers);

    // Starts a fresh Bullet world and reloads the settings (tests and determinism checks).
    // Only when nothing is registered: destroy the scene's objects first.
    bool Reset();

    const PhysicsStepStats& lastStep() const { return stats_; }
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    int colliderCount() const { return static_cast<int>(colliders_.size()); }

    // Pushes transform changes made since the last step and rebuilds what changed (done
    // before every step and query).
    void Sync();

private:
    friend class Collider;
    friend class Rigidbody;
    struct Impl;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // Registration by the components (OnEnable / OnDisable / setters).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c, bool notify);
    void AddBody(Rigidbody* b);
    void RemoveBody(Rigidbody* b);
    void ColliderChanged(Collider* c);  // the trigger flag changed
    void BodyChanged(Rigidbody* b);     // mass, flags or constraints changed
    // Builds `b` now if it is registered and out of date (forces and velocities need it).
    void EnsureBody(Rigidbody* b);
    void SyncBody(Rigidbody* b);

    struct TriggerPair {
        uint64_t key;  // (lower id << 32) | higher id
        Collider* a;   // the collider with the lower id
        Collider* b;
        uint8_t entered;  // 1: a's side received OnTriggerEnter, 2: b's side did
        // Whether a stay reaches either side (HandlesStay), as it stood at `staysStamp`
        // (StaysStamp(); 0: not known).
        bool stays = false;
        uint32_t staysStamp = 0;
    };
    enum class EventKind : uint8_t { Enter, Stay, Exit };
    struct TriggerEvent {
        EventKind kind;
        uint8_t sides;  // 1: deliver to a's side, 2: to b's side
        uint64_t key;
        Collider* a;
        Collider* b;
    };

    void BuildCollider(Collider* c);
    void Refilter(Collider* c);
    void DestroyColliderObjects(Collider* c);
    void RebuildBody(Rigidbody* b);
    void RebuildSensors(Rigidbody* b);
    void DropSensors(Rigidbody* b);
    void SyncColliderPose(Collider* c);
    void WriteBack();
    void CollectPairs();
    void SortPairs();
    void SensorPair(const physics_internal::SensorPart* a, int na, const physics_internal::SensorPart* b,
                    int nb);
    void DeliverEvents();
    void Deliver(const TriggerEvent& e);
    void DeliverSide(Collider* self, uint32_t selfId, Collider* other, EventKind kind);
    void DeliverTo(Object* o, Collider* other, EventKind kind);
    void PurgePairs(Collider* c, bool notify);
    Rigidbody* NearestBody(const Collider* c) const;
    void Attach(Collider* c, Rigidbody* body);
    void Detach(Collider* c);
    void RefilterAll();
    bool PairAllowed(const Collider* a, const Collider* b) const;
    static bool HandlesStay(const Collider* c);

    std::unique_ptr<Impl> impl_;
    Vector3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, 32> matrix_{};
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    uint32_t nextId_ = 0;
    std::vector<TriggerPair> current_, next_, sorting_;  // sorting_: scratch of SortPairs
    std::vector<TriggerEvent> events_;
    std::vector<Ref<Component>> receivers_;
    size_t eventCursor_ = 0;
    bool dispatching_ = false;
    bool stepping_ = false;
    // Some collider may have a shape to build or a filter to renew (set wherever a collider's
    // shape is marked dirty or its built layer dropped), and the layer changes the last sync saw:
    // the sync looks at every collider's shape and layer only when either says so.
    bool filtersDirty_ = true;
    bool sensorsDirty_ = false;  // some body's sensor object is to be rebuilt (BodyState::sensorsDirty)
    uint32_t syncedLayerChanges_ = 0;
    uint32_t ownerChanges_ = 0;  // colliders attached to or detached from a body
    // Changes with every change that may change HandlesStay; never 0.
    uint32_t StaysStamp() const { return ((Object::CallbackChanges() + ownerChanges_) << 1) | 1u; }
    PhysicsStepStats stats_;
};

// Class-wide physics operations (the world's, for gameplay code).
namespace Physics {
constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);  // all but "Ignore Raycast"
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vector3 gravity();
void SetGravity(Vector3 g);
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
             uint32_t layerMask = kDefaultRaycastLayers, RaycastHit* hit = nullptr,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
std::vector<Collider*> OverlapSphere(Vector3 center, float radius, uint32_t layerMask = kAllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(int layerA, int layerB);
}  // namespace Physics

}  // namespace engine
