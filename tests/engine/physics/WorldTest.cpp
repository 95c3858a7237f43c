/*
 * Checks the engine's physics through its public calls: layer settings, cloned templates, ray and
 * sphere queries, and whole levels stepped for many frames. The global operator new and delete are
 * replaced here, which affects the entire program these tests are linked into, not just this code.
 * Both news and Bullet's allocator hook lead to one counter that runs only while gCounting is set.
 * The last two tests share Level, which builds a scene, moves it by code before each step and can
 * hash the resulting positions; one test uses it to count allocations, the other to compare two
 * runs.
 */
#include "PhysicsFixture.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

// Counts heap allocations while armed: operator new here, Bullet's allocator below.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
// Common path of the unaligned news and of Bullet's hook. It returns null on failure and leaves it
// to the caller to throw or pass the null on.
void* Count(size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        // Counting is paused while the stack is printed, so that an allocation made by the
        // printing is neither counted nor able to start another print.
        gCounting = false;
        void* bt[30];
        int k = backtrace(bt, 30);
        // Writes to descriptor 2, standard error. Unlike backtrace_symbols, this form does not
        // return a malloc'ed array, so a nonzero count comes with the call stacks that caused it.
        backtrace_symbols_fd(bt, k, 2);
        gCounting = true;
    }
    // malloc(0) may return null, which operator new would take for a failure and throw; asking for
    // one byte avoids that.
    return std::malloc(n ? n : 1);
}
void* BulletAlloc(size_t n) { return Count(n); }
// Matches BulletAlloc, whose blocks come from malloc.
void BulletFree(void* p) { std::free(p); }
}  // namespace

void* operator new(size_t n) {
    if (void* p = Count(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = Count(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, std::align_val_t a) {
    // Aligned requests bypass Count, so they add to the total but print no stack.
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    size_t al = static_cast<size_t>(a);
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100
    // bytes at alignment 64 give (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
// Forwards to the form above, which does the counting, so an array is counted once.
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Count(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Count(n); }
// The throwing form does the work; its bad_alloc must be caught here, since an exception leaving a
// noexcept function ends the program.
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return operator new(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    return operator new(n, a, t);
}
// Each delete form below ends in free, because the news above take their memory from malloc or
// aligned_alloc and free accepts both. A new form that used another source would need a matching
// delete.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace physics_test {
namespace {

// Pins Rider to layer 8 and EnemyInreachArea to 12. Later tests use such numbers directly, as in
// the mask ~(1u << 8) and in Level::Build, so renumbering the asset means changing them too.
TEST_F(PhysicsTest, SettingsAssetNamesLayersAndMatrix) {
    EXPECT_EQ(Layers::NameToLayer("Rider"), 8);
    EXPECT_EQ(Layers::NameToLayer("EnemyInreachArea"), 12);
    for (const char* name : {"Default", "Ramp", "PickUp", "EnemyTouchArea"})
        EXPECT_GE(Layers::NameToLayer(name), 0);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Layer("Rider"), Layer("Default")));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layer("Rider"), Layer("Rider")));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layer("PickUp"), Layer("Default")));
    EXPECT_NEAR(Physics::gravity().y, -9.81f, 1e-6f);
}

// One file mixes good and bad entries. The bad ones must each be reported while the rest still
// takes effect, so the load as a whole returns true; only the absent file makes it return false.
TEST_F(PhysicsTest, BadSettingsAreReportedAndSkipped) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "pel_physics_settings";
    fs::create_directories(dir / "Configs");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before LoadSettings reads it.
    std::ofstream(dir / "Configs" / "Layers.json") << R"({"asset": "PhysicsLayerSettings",
        "gravity": [0, -5, 0],
        "layers": [{"index": 40, "name": "Far"}, {"index": 20, "name": "Water2"}, {"index": 21, "name": "Rider"}],
        "collisions": {"Water2": ["Default", "Nowhere"], "Missing": ["Default"]}})";
    // The assets folder is set for the whole program, so the old one is put back below. The checks
    // in between are EXPECTs, which do not leave the function, so a failure there cannot skip the
    // restore.
    std::string old = Resources::AssetsFolder();
    Resources::SetAssetsFolder(dir.string());
    {
        Log::Capture cap;
        EXPECT_TRUE(World().LoadSettings("Configs/Layers"));
        EXPECT_TRUE(cap.Contains("\"Far\" has number 40"));
        EXPECT_TRUE(cap.Contains("\"Rider\" is already layer 8"));
        EXPECT_TRUE(cap.Contains("unknown layer \"Nowhere\""));
        EXPECT_TRUE(cap.Contains("unknown layer \"Missing\""));
        EXPECT_FALSE(World().LoadSettings("Configs/None"));
        EXPECT_TRUE(cap.Contains("no layer settings at \"Configs/None\""));
    }
    EXPECT_EQ(Layers::NameToLayer("Water2"), 20);
    // Water2 lists Default, so that pair collides; Rider is not in its list, so the next pair is
    // ignored.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(20, 0));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(20, Layer("Rider")));
    EXPECT_NEAR(Physics::gravity().y, -5, 1e-6f);
    Resources::SetAssetsFolder(old);
    Layers::SetLayerName(20, "");
    fs::remove_all(dir);
}

// Templates set the fields by name; clones copy them (a mesh collider shares its mesh).
TEST_F(PhysicsTest, TemplatesSetFieldsAndClonesKeepThem) {
    Object* groundTemplate = Object::CreateTemplate("Ground");
    groundTemplate->AddComponent<MeshCollider>()->SetSharedMesh(Grid(20, 4));
    Instantiate(groundTemplate);
    auto tree = ParseJson(R"({"name": "Rider", "layer": "Rider", "transform": {"position": [0, 3, 0]},
        "components": [{"component": "Rigidbody", "mass": 2, "drag": 0.5, "constraints": 112}],
        "children": [
          {"name": "Hull", "layer": "Rider",
           "components": [{"component": "BoxCollider", "center": [0, 0.5, 0], "size": [1, 1, 2]}]},
          {"name": "Reach", "layer": "EnemyInreachArea",
           "components": [{"component": "CapsuleCollider", "isTrigger": true, "radius": 2, "height": 5,
                           "direction": 2}]}]})");
    ASSERT_TRUE(tree);
    Object* rider = Resources::BuildTemplate(*tree, "rider");
    ASSERT_NE(rider, nullptr);
    Object* a = Instantiate(rider);
    Object* b = Instantiate(rider);
    // Each hull is 1 wide, so b's spans x from 1.7 to 2.7. The hulls stay 1.2 apart, while a's
    // reach of radius 2 extends to x = 2 and overlaps b's hull.
    b->transform()->SetPosition({2.2f, 3, 0});
    auto* rb = a->GetComponent<Rigidbody>();
    EXPECT_EQ(rb->mass(), 2);
    EXPECT_EQ(rb->drag(), 0.5f);
    EXPECT_TRUE(rb->freezeRotation());
    auto* hull = a->transform()->Find("Hull")->gameObject()->GetComponent<BoxCollider>();
    EXPECT_EQ(hull->size(), Vector3(1, 1, 2));
    auto* reach = a->transform()->Find("Reach")->gameObject()->GetComponent<CapsuleCollider>();
    EXPECT_TRUE(reach->isTrigger());
    EXPECT_EQ(reach->direction(), 2);
    // A collider on a child belongs to the body on its parent, and in a clone that must be the
    // clone's own body rather than the template's.
    EXPECT_EQ(reach->attachedRigidbody(), rb);
    auto* log = b->AddComponent<TriggerLog>();

    // The hull's underside is level with the body's origin (0.5 - 1 / 2 = 0), so the fall from
    // height 3 should end with the body at 0.
    Steps(100);
    // The hull's box (centre 0.5 above the body) rests on the cloned ground.
    EXPECT_NEAR(a->transform()->position().y, 0, 0.03f);
    EXPECT_NEAR(b->transform()->position().y, 0, 0.03f);
    EXPECT_NEAR(hull->bounds().center.y, 0.5f, 0.03f);
    EXPECT_NEAR(hull->bounds().extents.z, 1, 1e-3f);
    // Each hull lies in the other's reach (a capsule 2 round): b's body hears of both pairs.
    std::vector<TriggerLog::Entry> first(log->entries.begin(),
                                         log->entries.begin() + std::min<size_t>(2, log->entries.size()));
    // Only the first two entries are compared, whatever follows them. The min above keeps the
    // range valid if fewer were logged, and the comparison then fails cleanly.
    std::vector<TriggerLog::Entry> want = {{1, 'E', "Hull"}, {1, 'E', "Reach"}};
    EXPECT_EQ(first, want);
}

// Rays go straight down from y = 10, so a distance is 10 minus the height of the surface hit. The
// zone is centred at 2 and 2 high, so its top is at 3 and the distance is 7; the box's top at 1
// gives 9 and the ground gives 10.
TEST_F(PhysicsTest, RaycastHitsTheNearestColliderItMayHit) {
    Ground();
    Body("Box", {3, 0.5f, 0}, ShapeKind::Box, "Rider")->SetIsKinematic(true);
    Zone("Zone", {0, 2, 0}, {2, 2, 2}, "PickUp");
    RaycastHit hit;
    struct Case {
        const char* what;
        Vector3 origin;
        uint32_t mask;
        QueryTriggerInteraction triggers;
        const char* hits;  // null: no hit
        float distance;
    } cases[] = {
        {"ground", {0, 10, 0}, Physics::kAllLayers, QueryTriggerInteraction::Ignore, "Ground", 10},
        {"trigger first", {0, 10, 0}, Physics::kAllLayers, QueryTriggerInteraction::Collide, "Zone", 7},
        {"box top", {3, 10, 0}, Physics::kAllLayers, QueryTriggerInteraction::Collide, "Box", 9},
        {"box masked out", {3, 10, 0}, ~(1u << 8), QueryTriggerInteraction::Collide, "Ground", 10},
        {"nothing masked in", {3, 10, 0}, 1u << 9, QueryTriggerInteraction::Collide, nullptr, 0},
        {"past the ground's edge",
         {30, 10, 0},
         Physics::kAllLayers,
         QueryTriggerInteraction::Collide,
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool got = Physics::Raycast(c.origin, {0, -1, 0}, 100, c.mask, &hit, c.triggers);
        // Must be an ASSERT: past this point a hit is compared with c.hits, which is null for the
        // cases that expect a miss.
        ASSERT_EQ(got, c.hits != nullptr);
        if (!got) continue;
        EXPECT_EQ(hit.collider->gameObject()->name(), c.hits);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.point.y, c.origin.y - c.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    }
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 5)) << "too short";
    // Queries see a move made by code since the last step.
    Scene::Current().Find("Zone")->transform()->SetPosition({0, 5, 0});
    // No step runs between the move and this ray. The zone's top is now at 6, hence the distance
    // 4, and the omitted last argument shows that triggers are hit by default.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100, Physics::kAllLayers, &hit));
    EXPECT_NEAR(hit.distance, 4, 1e-3f);
}

// A mesh built when first needed (as pictures' meshes are) is built for the collider given it.
TEST_F(PhysicsTest, AMeshColliderBuildsAMeshLeftToBeBuilt) {
    auto mesh = std::make_shared<Mesh>("Later");
    mesh->SetBuild([](Mesh& m) {
        auto grid = Grid(10, 2);
        m.vertices = grid->vertices;
        m.triangles = grid->triangles;
    });
    ASSERT_TRUE(mesh->IsPending());
    Object::Create("Ground")->AddComponent<MeshCollider>()->SetSharedMesh(mesh);
    // The build must have run inside SetSharedMesh, since no query or step has happened yet.
    EXPECT_FALSE(mesh->IsPending());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100, Physics::kAllLayers, &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Ground");
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
}

TEST_F(PhysicsTest, OverlapSphereListsTouchingColliders) {
    Ground();
    Rigidbody* a = Body("A", {0, 0.5f, 0});
    a->SetIsKinematic(true);
    Object* hull = Object::Create("AHull", a->transform());
    hull->transform()->SetLocalPosition({0, 2, 0});
    hull->AddComponent<SphereCollider>();
    Zone("Zone", {5, 0.5f, 0}, {1, 1, 1}, "PickUp");
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        out.reserve(cs.size());
        for (Collider* c : cs)
            out.push_back(c->gameObject()->name());
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(Physics::OverlapSphere({0, 3, 0}, 0.6f)), V{"AHull"}) << "a body's second collider";
    // The sphere spans heights 0.9 to 2.1, touching the top of A at 1 and the underside of AHull,
    // which is centred at 0.5 + 2 = 2.5. Order counts in these comparisons. The extra parentheses
    // stop the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(names(Physics::OverlapSphere({0, 1.5f, 0}, 0.6f)), (V{"A", "AHull"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0.5f, 0}, 1)), (V{"Ground", "A"}));
    EXPECT_EQ(names(Physics::OverlapSphere({5, 0.5f, 0}, 0.2f)), V{"Zone"});
    EXPECT_TRUE(
        Physics::OverlapSphere({5, 0.5f, 0}, 0.2f, Physics::kAllLayers, QueryTriggerInteraction::Ignore)
            .empty());
    EXPECT_TRUE(Physics::OverlapSphere({0, 10, 0}, 1).empty());
}

// A scene like a level: riders on a mesh road, moved by code every step, with trigger
// zones and pick-ups. Positions hashed after N steps from a fresh world come out the same.
struct Level {
    std::vector<Object*> riders;
    void Build(int count) {
        Object* road = Object::Create("Road");
        road->AddComponent<MeshCollider>()->SetSharedMesh(Grid(60, 30));
        for (int i = 0; i < count; ++i) {
            Object* r = Object::Create("Rider");
            // Riders stand 1.8 apart along z, less than the 3 of a reach box, so neighbouring
            // zones overlap in that direction and give the world trigger work.
            r->transform()->SetPosition({0, 0, -20 + 1.8f * i});
            Object* body = Object::Create("Body", r->transform());
            body->SetLayer(8);
            body->transform()->SetLocalPosition({float(i % 5) - 2, 1, 0});
            body->AddComponent<Rigidbody>()->SetFreezeRotation(true);
            body->AddComponent<CapsuleCollider>()->SetHeight(1.6f);
            for (auto [name, layer, size] : {std::tuple{"Reach", 12, 3.0f}, std::tuple{"Touch", 11, 1.5f}}) {
                Object* z = Object::Create(name, body->transform());
                z->SetLayer(layer);
                auto* box = z->AddComponent<BoxCollider>();
                box->SetSize({size, 1, size});
                box->SetIsTrigger(true);
            }
            riders.push_back(r);
        }
        for (int i = 0; i < 10; ++i) {
            Object* p = Object::Create("PickUp");
            p->SetLayer(10);
            p->transform()->SetPosition({float(i % 3) - 1, 0.5f, -30 + 6.0f * i});
            auto* box = p->AddComponent<BoxCollider>();
            box->SetIsTrigger(true);
        }
    }
    // Moves the root forward, then sets the body's sideways place on a sine whose phase differs
    // per rider. The body's local y is read back and kept, so height stays with the simulation
    // while x and z are dictated by code.
    void Move(int step) {
        for (size_t i = 0; i < riders.size(); ++i) {
            Transform* r = riders[i]->transform();
            r->SetPosition(r->position() + Vector3(0, 0, 0.06f));
            // Child 0 is the Body object, the only child Build gives a rider root. Hash relies on
            // the same order.
            Transform* body = r->GetChild(0);
            Vector3 local = body->localPosition();
            float x = std::sin(0.05f * step + float(i)) * 2;
            body->SetLocalPosition({x, local.y, 0});
        }
    }
    uint64_t Hash() const {
        uint64_t h = 1469598103934665603ull;
        for (Object* r : riders) {
            Vector3 p = r->transform()->GetChild(0)->position();
            for (float f : {p.x, p.y, p.z}) {
                uint32_t bits;
                // Hashes the exact bits of each float, so a difference in the last bit changes the
                // result. Mixing by xor and multiply also makes the order of riders matter; the
                // unsigned product simply wraps.
                std::memcpy(&bits, &f, 4);
                h = (h ^ bits) * 1099511628211ull;
            }
        }
        return h;
    }
};

TEST_F(PhysicsTest, SteadyStepsAllocateNothing) {
    Level level;
    level.Build(20);
    // Warm-up: containers that grow to their working size do so here, before counting starts.
    for (int i = 0; i < 100; ++i) {
        level.Move(i);
        World().Step(0.02f);
    }
    // Blocks made before this switch may be freed after it, and the other way round. That works
    // because Bullet's default functions are malloc and free too. Passing null below restores
    // those defaults.
    btAlignedAllocSetCustom(BulletAlloc, BulletFree);
    gAllocations = 0;
    gCounting = true;
    for (int i = 100; i < 150; ++i) {
        level.Move(i);
        World().Step(0.02f);
    }
    // Disarmed before the checks, since the test macros may allocate themselves.
    gCounting = false;
    btAlignedAllocSetCustom(nullptr, nullptr);
    // Guards against an empty success: zero allocations would mean little if the steps had found
    // no trigger pairs.
    EXPECT_GT(World().lastStep().triggerPairs, 0);
    EXPECT_EQ(gAllocations.load(), 0);
}

TEST_F(PhysicsTest, SameStepsFromAFreshWorldGiveTheSamePoses) {
    uint64_t hashes[2];
    for (uint64_t& h : hashes) {
        // The scene is emptied before the world is reset, and Level is created inside the loop so
        // that no object pointers carry over from the previous round.
        Scene::Current().Reset();
        ASSERT_TRUE(World().Reset());
        Level level;
        level.Build(20);
        for (int i = 0; i < 200; ++i) {
            level.Move(i);
            World().Step(0.02f);
        }
        h = level.Hash();
    }
    // Compared exactly, with no tolerance: both runs must agree bit for bit.
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
}  // namespace physics_test
