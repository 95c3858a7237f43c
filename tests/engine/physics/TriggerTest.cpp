#include "PhysicsFixture.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace physics_test {
namespace {

using Entries = std::vector<TriggerLog::Entry>;

// A rider-like body: the body object ("Rider") carries the Rigidbody, its box sits on a
// child ("Hull"). No gravity, so code alone places it.
struct Rider {
    Object* root;
    Object* hull;
    Rigidbody* rb;
    TriggerLog* rootLog;
    TriggerLog* hullLog;
};

Rider MakeRider(const char* name, const char* hullName, Vector3 at, const char* layer = "Rider") {
    Rider r;
    r.root = Object::Create(name);
    r.root->SetLayer(Layers::NameToLayer(layer));
    r.root->transform()->SetPosition(at);
    r.rb = r.root->AddComponent<Rigidbody>();
    r.rb->SetUseGravity(false);
    r.rootLog = r.root->AddComponent<TriggerLog>();
    r.hull = Object::Create(hullName, r.root->transform());
    r.hull->SetLayer(Layers::NameToLayer(layer));
    r.hull->AddComponent<BoxCollider>();
    r.hullLog = r.hull->AddComponent<TriggerLog>();
    return r;
}

TEST_F(PhysicsTest, EnterStayExitArriveOnceEachInTheirSteps) {
    BoxCollider* zone = Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp");
    auto* zoneLog = zone->gameObject()->AddComponent<TriggerLog>();
    Rider r = MakeRider("Rider", "Hull", {-5, 0, 0});

    const float xs[] = {-5, 0, 0, 0, 5, 5};  // the rider's place in steps 1 to 6
    for (float x : xs) {
        r.root->transform()->SetPosition({x, 0, 0});
        Steps(1);
    }
    Entries want = {{2, 'E', "Hull"}, {3, 'S', "Hull"}, {4, 'S', "Hull"}, {5, 'X', "Hull"}};
    EXPECT_EQ(zoneLog->entries, want);
    // The collider's own object and the body's object (another object) both hear of it.
    Entries wantRider = {{2, 'E', "Zone"}, {3, 'S', "Zone"}, {4, 'S', "Zone"}, {5, 'X', "Zone"}};
    EXPECT_EQ(r.hullLog->entries, wantRider);
    EXPECT_EQ(r.rootLog->entries, wantRider);
}

// A component may decline trigger callbacks its type handles; the others on the pair still
// hear every event, and a declined one comes back to none of its handlers.
TEST_F(PhysicsTest, DeclinedTriggerCallbacksReachOnlyTheComponentsThatKeepThem) {
    BoxCollider* zone = Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp");
    auto* zoneLog = zone->gameObject()->AddComponent<TriggerLog>();
    Rider r = MakeRider("Rider", "Hull", {-5, 0, 0});
    r.hullLog->DeclineTriggerCallbacks(kCallbackTriggerStay | kCallbackTriggerExit);
    EXPECT_FALSE(r.hull->callbackMask() & kCallbackTriggerStay);
    EXPECT_TRUE(r.hull->callbackMask() & kCallbackTriggerEnter);

    const float xs[] = {-5, 0, 0, 0, 5, 5};
    for (float x : xs) {
        r.root->transform()->SetPosition({x, 0, 0});
        Steps(1);
    }
    Entries all = {{2, 'E', "Hull"}, {3, 'S', "Hull"}, {4, 'S', "Hull"}, {5, 'X', "Hull"}};
    EXPECT_EQ(zoneLog->entries, all);
    EXPECT_EQ(r.hullLog->entries, (Entries{{2, 'E', "Zone"}}));
    EXPECT_EQ(r.rootLog->entries,
              (Entries{{2, 'E', "Zone"}, {3, 'S', "Zone"}, {4, 'S', "Zone"}, {5, 'X', "Zone"}}));
}

// Stays reach a pair's sides from the step after a side comes to handle them (a component added
// or declining them), and stop the step after neither does.
TEST_F(PhysicsTest, StaysFollowTheComponentsThatHandleThem) {
    struct EnterOnly : Component {
        int enters = 0;
        void OnTriggerEnter(Collider*) override { ++enters; }
    };
    Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp");
    Object* rider = Object::Create("Rider");
    rider->SetLayer(Layer("Rider"));
    rider->AddComponent<Rigidbody>()->SetIsKinematic(true);
    rider->AddComponent<BoxCollider>();
    auto* enter = rider->AddComponent<EnterOnly>();
    Steps(2);
    EXPECT_EQ(enter->enters, 1);
    auto* log = rider->AddComponent<TriggerLog>();
    Steps(2);
    log->DeclineTriggerCallbacks(kCallbackTriggerStay);
    Steps(2);
    EXPECT_EQ(log->entries, (Entries{{3, 'S', "Zone"}, {4, 'S', "Zone"}}));
}

// The layer matrix of Configs/PhysicsLayers decides which pairs report.
TEST_F(PhysicsTest, LayerMatrixFiltersTriggerPairs) {
    struct Case {
        const char* bodyLayer;
        const char* zoneLayer;
        bool reports;
    } cases[] = {
        {"Rider", "PickUp", true},           {"Rider", "Ramp", true},
        {"Rider", "EnemyTouchArea", true},   {"Rider", "EnemyInreachArea", true},
        {"Rider", "Default", true},          {"EnemyTouchArea", "Rider", true},
        {"Rider", "Rider", false},           {"Default", "PickUp", false},
        {"PickUp", "EnemyTouchArea", false}, {"EnemyInreachArea", "EnemyTouchArea", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bodyLayer) + " body in a " + c.zoneLayer + " zone");
        Scene::Current().Reset();
        auto* log = Zone("Zone", {0, 0, 0}, {2, 2, 2}, c.zoneLayer)->gameObject()->AddComponent<TriggerLog>();
        MakeRider("Rider", "Hull", {0, 0, 0}, c.bodyLayer);
        Steps(2);
        EXPECT_EQ(log->entries.size(), c.reports ? 2u : 0u);
    }

    // Changed at run time, the matrix applies to pairs already overlapping.
    Scene::Current().Reset();
    TriggerLog::step = 0;
    auto* log = Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp")->gameObject()->AddComponent<TriggerLog>();
    MakeRider("Rider", "Hull", {0, 0, 0});
    Steps(2);
    Physics::IgnoreLayerCollision(Layer("Rider"), Layer("PickUp"));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layer("PickUp"), Layer("Rider")));
    Steps(2);
    Physics::IgnoreLayerCollision(Layer("Rider"), Layer("PickUp"), false);
    Steps(1);
    Entries want = {{1, 'E', "Hull"}, {2, 'S', "Hull"}, {3, 'X', "Hull"}, {5, 'E', "Hull"}};
    EXPECT_EQ(log->entries, want);

    // So does an object's layer changed at run time, after steps in which nothing else changed.
    Scene::Current().Reset();
    TriggerLog::step = 0;
    log = Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp")->gameObject()->AddComponent<TriggerLog>();
    Rider r = MakeRider("Rider", "Hull", {0, 0, 0});
    Steps(3);
    r.hull->SetLayer(Layer("Rider"));  // the layer it has: no change
    Steps(1);
    r.hull->SetLayer(Layer("Default"));  // Default and PickUp do not meet
    Steps(2);
    r.hull->SetLayer(Layer("Rider"));
    Steps(1);
    want = {{1, 'E', "Hull"}, {2, 'S', "Hull"}, {3, 'S', "Hull"},
            {4, 'S', "Hull"}, {5, 'X', "Hull"}, {7, 'E', "Hull"}};
    EXPECT_EQ(log->entries, want);
}

// Whatever takes a collider out while it overlaps gives the remaining side its exit, at once
// and once; nothing more follows.
TEST_F(PhysicsTest, DeactivatingOrDestroyingInsideATriggerGivesExit) {
    enum class Side { RiderSide, ZoneSide };
    struct Case {
        const char* what;
        Side gone;
        void (*act)(Object* rider, Object* hull, Object* zone);
        bool comesBack;  // reactivated after the check
    } cases[] = {
        {"rider deactivated", Side::RiderSide, [](Object* r, Object*, Object*) { r->SetActive(false); },
         true},
        {"rider destroyed", Side::RiderSide, [](Object* r, Object*, Object*) { Destroy(r); }, false},
        {"hull collider destroyed", Side::RiderSide,
         [](Object*, Object* h, Object*) { Destroy(h->GetComponent<BoxCollider>()); }, false},
        {"hull collider disabled", Side::RiderSide,
         [](Object*, Object* h, Object*) { h->GetComponent<BoxCollider>()->SetEnabled(false); }, true},
        {"zone deactivated", Side::ZoneSide, [](Object*, Object*, Object* z) { z->SetActive(false); }, true},
        {"zone destroyed", Side::ZoneSide, [](Object*, Object*, Object* z) { Destroy(z); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Current().Reset();
        TriggerLog::step = 0;
        Object* zone = Zone("Zone", {0, 0, 0}, {2, 2, 2}, "PickUp")->gameObject();
        auto* zoneLog = zone->AddComponent<TriggerLog>();
        Rider r = MakeRider("Rider", "Hull", {0, 0, 0});
        Steps(2);
        ASSERT_EQ(zoneLog->entries.size(), 2u);

        c.act(r.root, r.hull, zone);
        TriggerLog* survivor = c.gone == Side::RiderSide ? zoneLog : r.rootLog;
        const char* goneName = c.gone == Side::RiderSide ? "Hull" : "Zone";
        Entries want = {{1, 'E', goneName}, {2, 'S', goneName}, {2, 'X', goneName}};
        EXPECT_EQ(survivor->entries, want) << "the exit comes with the call, in step 2";
        if (c.gone == Side::ZoneSide) {
            EXPECT_EQ(r.hullLog->entries, want);
        }
        Steps(3);
        EXPECT_EQ(survivor->entries, want) << "and nothing after it";

        if (!c.comesBack) continue;
        if (c.gone == Side::ZoneSide) zone->SetActive(true);
        else if (!r.root->activeSelf()) r.root->SetActive(true);
        else r.hull->GetComponent<BoxCollider>()->SetEnabled(true);
        Steps(1);
        ASSERT_EQ(survivor->entries.size(), 4u);
        EXPECT_EQ(survivor->entries.back(), (TriggerLog::Entry{6, 'E', goneName}));
    }
}

// Colliders of one body never pair, whatever their layers; another body's do; two static
// colliders never do.
TEST_F(PhysicsTest, CollidersOfOneBodyNeverReportEachOther) {
    Rider a = MakeRider("A", "AHull", {0, 0, 0});
    BoxCollider* aReach = Zone("AReach", {0, 0, 0}, {6, 2, 6}, "EnemyInreachArea", a.root->transform());
    auto* aReachLog = aReach->gameObject()->AddComponent<TriggerLog>();
    Rider b = MakeRider("B", "BHull", {2, 0, 0});
    BoxCollider* bReach = Zone("BReach", {0, 0, 0}, {1.2f, 2, 1.2f}, "EnemyInreachArea", b.root->transform());
    auto* bReachLog = bReach->gameObject()->AddComponent<TriggerLog>();
    EXPECT_EQ(aReach->attachedRigidbody(), a.rb);

    Object* pad = Zone("Pad", {10, 0, 0}, {4, 4, 4}, "Default")->gameObject();
    auto* padLog = pad->AddComponent<TriggerLog>();
    Object* wall = Object::Create("Wall");
    wall->transform()->SetPosition({10, 0, 0});
    wall->AddComponent<BoxCollider>();

    Steps(2);
    Entries seesB = {{1, 'E', "BHull"}, {2, 'S', "BHull"}};
    EXPECT_EQ(aReachLog->entries, seesB);
    EXPECT_EQ(a.rootLog->entries, seesB) << "the body's object hears of its zone's pairs";
    Entries seenByA = {{1, 'E', "AReach"}, {2, 'S', "AReach"}};
    EXPECT_EQ(b.hullLog->entries, seenByA);
    EXPECT_TRUE(bReachLog->entries.empty());
    EXPECT_TRUE(a.hullLog->entries.empty());
    EXPECT_TRUE(padLog->entries.empty());
}

// The triggers of one body pair each by their own shape, layer and place within the body,
// and each comes and goes on its own.
TEST_F(PhysicsTest, TriggersOfOneBodyPairByTheirOwnShapeLayerAndPlace) {
    Rider a = MakeRider("A", "AHull", {0, 0, 0});
    Transform* at = a.root->transform();
    auto* touchLog =
        Zone("Touch", {0, 0, 0}, {2, 2, 2}, "Default", at)->gameObject()->AddComponent<TriggerLog>();
    BoxCollider* reach = Zone("Reach", {0, 0, 0}, {8, 2, 2}, "Default", at);
    auto* reachLog = reach->gameObject()->AddComponent<TriggerLog>();
    // As large as the reach, but its layer (PickUp) does not meet the other hull's (Default).
    auto* pickLog =
        Zone("Pick", {0, 0, 0}, {8, 2, 2}, "PickUp", at)->gameObject()->AddComponent<TriggerLog>();
    Rider b = MakeRider("B", "BHull", {3, 0, 0}, "Default");

    Steps(1);  // the hull (x 2.5 to 3.5) is in the reach (to 4), short of the touch (to 1)
    b.root->transform()->SetPosition({1.2f, 0, 0});
    Steps(1);                  // in both
    reach->SetEnabled(false);  // the hull hears its exit at once, outside a step
    Steps(1);
    touchLog->transform()->SetLocalPosition({-5, 0, 0});
    Steps(1);  // the touch moved away within its body
    EXPECT_EQ(reachLog->entries, (Entries{{1, 'E', "BHull"}, {2, 'S', "BHull"}}));
    EXPECT_EQ(touchLog->entries, (Entries{{2, 'E', "BHull"}, {3, 'S', "BHull"}, {4, 'X', "BHull"}}));
    EXPECT_TRUE(pickLog->entries.empty());
    Entries seenByB = {{1, 'E', "Reach"}, {2, 'E', "Touch"}, {2, 'S', "Reach"},
                       {2, 'X', "Reach"}, {3, 'S', "Touch"}, {4, 'X', "Touch"}};
    EXPECT_EQ(b.hullLog->entries, seenByB);
}

// A trigger on a child of a body moved by code every step (a rider's reach zone) goes with its
// body, and is seen wherever its own pose within the body, the body's scale or its parent put
// it, step by step, however often the body moved in between.
TEST_F(PhysicsTest, ATriggerOfAMovingBodyPairsWhereItsOwnPoseAndTheBodysScalePutIt) {
    Rider a = MakeRider("A", "AHull", {0, 0, 0});
    Transform* at = a.root->transform();
    BoxCollider* reach = Zone("Reach", {0, 0, 0}, {2, 2, 2}, "Default", at);
    auto* log = reach->gameObject()->AddComponent<TriggerLog>();
    Object* post = Object::Create("Post");
    post->transform()->SetPosition({0, 0, 10});
    post->AddComponent<BoxCollider>();
    Transform* arm = Object::Create("Arm", at)->transform();
    // Before each step: the body drifts along x; now and then something else changes.
    const std::vector<std::pair<int, std::function<void()>>> changes = {
        {3,
         [&] {
             reach->transform()->SetLocalPosition({0, 0, 10});
         }},  // onto the post
        {5,
         [&] {
             reach->transform()->SetLocalPosition({0, 0, 0});
         }},  // back
        {6,
         [&] {
             at->SetLocalScale({1, 1, 12});
         }},  // 24 long: onto it again
        {7,
         [&] {
             at->SetLocalScale({1, 1, 1});
         }},
        {8,
         [&] {
             arm->SetLocalPosition({0, 0, 10});
             reach->transform()->SetParent(arm, false);  // a grandchild of the body now
         }},
        {9,
         [&] {
             arm->SetLocalPosition({0, 0, 0});
         }},
        {10, [&] { reach->transform()->SetParent(at, false); }},  // a child again, at the body
        {11,
         [&] {
             reach->transform()->SetLocalPosition({0, 0, 10});
         }},
    };
    for (int step = 1; step <= 12; ++step) {
        at->SetPosition({0.01f * float(step), 0, 0});
        for (auto& [when, change] : changes)
            if (when == step) change();
        Steps(1);
    }
    EXPECT_EQ(log->entries, (Entries{{3, 'E', "Post"},
                                     {4, 'S', "Post"},
                                     {5, 'X', "Post"},
                                     {6, 'E', "Post"},
                                     {7, 'X', "Post"},
                                     {8, 'E', "Post"},
                                     {9, 'X', "Post"},
                                     {11, 'E', "Post"},
                                     {12, 'S', "Post"}}));
}

// Each collider of a body of several pairs on its own; a triangle-mesh trigger reports too.
TEST_F(PhysicsTest, PairsAreByColliderForBodiesOfSeveralAndMeshTriggers) {
    Object* body = Object::Create("Body");
    body->SetLayer(Layer("Rider"));
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    for (auto [name, z] : {std::pair{"Front", 1.0f}, std::pair{"Back", -1.0f}}) {
        Object* part = Object::Create(name, body->transform());
        part->SetLayer(Layer("Rider"));
        part->transform()->SetLocalPosition({0, 0, z});
        part->AddComponent<SphereCollider>();
    }
    auto* zoneLog = Zone("Zone", {0, 0, 3}, {2, 2, 2}, "PickUp")->gameObject()->AddComponent<TriggerLog>();
    Object* sheet = Object::Create("Sheet");
    sheet->SetLayer(Layer("Ramp"));
    sheet->transform()->SetPosition({0, 0, -20});
    auto* mesh = sheet->AddComponent<MeshCollider>();
    mesh->SetSharedMesh(Grid(2, 2));
    mesh->SetIsTrigger(true);
    auto* sheetLog = sheet->AddComponent<TriggerLog>();

    Steps(1);  // the front ball (z 0.5 to 1.5) stays short of the zone (z 2 to 4)
    body->transform()->SetPosition({0, 0, 1});
    Steps(1);  // front inside
    body->transform()->SetPosition({0, 0, 3});
    Steps(1);  // both inside
    body->transform()->SetPosition({0, 0, -20});
    Steps(1);  // both lie across the sheet
    // Within a step: exits, then enters, then stays, each in the order colliders registered.
    Entries zoneWant = {
        {2, 'E', "Front"}, {3, 'E', "Back"}, {3, 'S', "Front"}, {4, 'X', "Front"}, {4, 'X', "Back"}};
    EXPECT_EQ(zoneLog->entries, zoneWant);
    Entries sheetWant = {{4, 'E', "Front"}, {4, 'E', "Back"}};
    EXPECT_EQ(sheetLog->entries, sheetWant);
}

struct TakeOnce : Component {
    void OnTriggerEnter(Collider*) override { Destroy(gameObject()); }
};
struct Thrower : Component {
    void OnTriggerEnter(Collider*) override { throw std::runtime_error("boom"); }
};

// Handlers may destroy objects and throw: the other events of the step still arrive.
TEST_F(PhysicsTest, HandlersMayDestroyTheirObjectOrThrow) {
    Log::Capture cap;
    Object* once = Zone("Once", {0, 0, 0}, {2, 2, 2}, "PickUp")->gameObject();
    once->AddComponent<TakeOnce>();
    Object* bad = Zone("Bad", {0, 0, 0}, {2, 2, 2}, "PickUp")->gameObject();
    bad->AddComponent<Thrower>();
    auto* badLog = bad->AddComponent<TriggerLog>();
    Rider r = MakeRider("Rider", "Hull", {0, 0, 0});
    Steps(2);
    Entries want = {{1, 'E', "Once"}, {1, 'E', "Bad"}, {1, 'X', "Once"}, {2, 'S', "Bad"}};
    EXPECT_EQ(r.hullLog->entries, want);
    Entries badWant = {{1, 'E', "Hull"}, {2, 'S', "Hull"}};
    EXPECT_EQ(badLog->entries, badWant) << "a throwing component does not stop the others";
    EXPECT_TRUE(cap.Contains("boom"));
}

// A body with gravity falls through a trigger and lands on the ground below it: the
// trigger does not hold it, and it stays inside.
TEST_F(PhysicsTest, DynamicBodyFallsThroughATriggerOntoTheGround) {
    Ground();
    auto* log = Zone("Ramp", {0, 1, 0}, {4, 2, 4}, "Ramp")->gameObject()->AddComponent<TriggerLog>();
    Rigidbody* rb = Body("Rider", {0, 5, 0}, ShapeKind::Sphere, "Rider");
    Steps(100);
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.03f);
    ASSERT_FALSE(log->entries.empty());
    EXPECT_EQ(log->entries.front().kind, 'E');
    EXPECT_EQ(log->entries.back().kind, 'S');
    EXPECT_EQ(log->entries.back().step, 100);
}

// Riders in a row, each reaching its neighbours (a reach box 3 across, riders 1.6 apart).
std::vector<Rider> Row(int n, Vector3 from) {
    std::vector<Rider> riders;
    for (int i = 0; i < n; ++i) {
        riders.push_back(MakeRider("Rider", "Hull", from + Vector3(1.6f * float(i), 0, 0)));
        Object* reach = Object::Create("Reach", riders.back().root->transform());
        reach->SetLayer(Layers::NameToLayer("EnemyTouchArea"));
        auto* box = reach->AddComponent<BoxCollider>();
        box->SetSize({3, 1, 1});
        box->SetIsTrigger(true);
    }
    return riders;
}

// A crowd far off, enough moving objects for the broadphase to find pairs from its grid.
void FarCrowd() { Row(80, {-3000, 0, 3000}); }

// The broadphase's grid finds pairs wherever the boxes are: across cells, far from the origin,
// and for boxes too big for the grid, static or moving (such a box is tested against every
// other).
TEST_F(PhysicsTest, PairsAreFoundWhereverTheBoxesLieAndHoweverBigTheyAre) {
    struct Case {
        const char* name;
        Vector3 zoneAt, zoneSize;  // a static trigger ("PickUp")
        Vector3 riderAt;           // a rider's unit hull
        bool enters;
    };
    const Case cases[] = {
        {"a small zone across cells below the origin", {-8, 0, -8}, {2, 2, 2}, {-8.9f, 0, -7.2f}, true},
        {"beside it", {-8, 0, -8}, {2, 2, 2}, {-10.6f, 0, -8}, false},
        {"a zone over a great many cells", {0, 0, 0}, {400, 2, 400}, {190, 0, -190}, true},
        {"beside that", {0, 0, 0}, {400, 2, 400}, {202, 0, 0}, false},
        {"far from the origin", {5000, 0, -5000}, {2, 2, 2}, {5000.5f, 0, -5000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Current().Reset();
        FarCrowd();
        auto* log = Zone("Zone", c.zoneAt, c.zoneSize, "PickUp")->gameObject()->AddComponent<TriggerLog>();
        MakeRider("Rider", "Hull", c.riderAt);
        TriggerLog::step = 0;
        Steps(1);
        EXPECT_EQ(log->entries, (c.enters ? Entries{{1, 'E', "Hull"}} : Entries{}));
    }
    // A moving trigger over a great many cells, and solid static boxes near and far.
    Scene::Current().Reset();
    FarCrowd();
    Rider r = MakeRider("Rider", "Hull", {0, 0, 0});
    Zone("Reach", {0, 0, 0}, {400, 1, 400}, "EnemyTouchArea", r.root->transform());
    for (auto [name, at] : {std::pair{"Near", Vector3(150, 0, -150)}, std::pair{"Far", Vector3(250, 0, 0)}}) {
        Object* post = Object::Create(name);
        post->SetLayer(Layer("Rider"));
        post->transform()->SetPosition(at);
        post->AddComponent<BoxCollider>();
    }
    TriggerLog::step = 0;
    Steps(1);
    EXPECT_EQ(r.rootLog->entries, (Entries{{1, 'E', "Near"}}));
}

// Riders in a row, each reaching its neighbours only: as many pairs for a few riders (paired
// by Bullet's tree) as for a crowd (paired through the grid), where they stand and after they
// move.
TEST_F(PhysicsTest, ARowOfRidersPairsWithItsNeighboursOnly) {
    for (int n : {3, 80}) {
        SCOPED_TRACE(n);
        Scene::Current().Reset();
        std::vector<Rider> riders = Row(n, {-30, 0, -3});
        Steps(1);
        EXPECT_EQ(World().lastStep().triggerPairs, 2 * (n - 1));
        for (Rider& r : riders)
            r.root->transform()->SetPosition(r.root->transform()->position() + Vector3(0, 0, 20));
        Steps(1);
        EXPECT_EQ(World().lastStep().triggerPairs, 2 * (n - 1));
        EXPECT_EQ(World().lastStep().events, 2 * (n - 1)) << "the same pairs: stays only";
    }
}

// A static trigger moved by code pairs where it is now, not where it was.
TEST_F(PhysicsTest, AStaticTriggerMovedByCodePairsWhereItIsNow) {
    BoxCollider* zone = Zone("Zone", {50, 0, 0}, {2, 2, 2}, "PickUp");
    auto* log = zone->gameObject()->AddComponent<TriggerLog>();
    MakeRider("Rider", "Hull", {0, 0, 0});
    Steps(1);
    zone->transform()->SetPosition({0.5f, 0, 0});
    Steps(1);
    zone->transform()->SetPosition({-50, 0, 0});
    Steps(1);
    EXPECT_EQ(log->entries, (Entries{{2, 'E', "Hull"}, {3, 'X', "Hull"}}));
}

// Among a crowd the broadphase's tree is brought up to date only when asked: a ray or an
// overlap query after some steps finds a rider where it is now, not where it was.
TEST_F(PhysicsTest, QueriesAmongACrowdFindRidersWhereTheyAreNow) {
    FarCrowd();
    Rider r = MakeRider("Rider", "Hull", {0, 0, 0});
    Steps(1);
    for (int step = 1; step <= 5; ++step) {
        r.root->transform()->SetPosition({0, 0, 10.0f * float(step)});
        Steps(1);
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 50}, {0, -1, 0}, 100, Physics::kAllLayers, &hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Hull");
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 100)) << "where it started";
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 50}, 1).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1).empty());
}

// In a crowd the broadphase sorts boxes by kind (layers, mask, flags) and tests only kinds that
// may pair; past the kinds it tells apart, boxes still pair only as their layers let them.
TEST_F(PhysicsTest, ACrowdOfManyKindsPairsAsTheLayersSay) {
    FarCrowd();
    auto trigger = [](const char* name, int layer, Vector3 at) {
        Rider r = MakeRider(name, name, at);
        r.root->SetLayer(layer);
        r.hull->SetLayer(layer);
        r.rb->SetIsKinematic(true);
        r.hull->GetComponent<BoxCollider>()->SetIsTrigger(true);
        return r;
    };
    for (int layer = 10; layer < 26; ++layer)  // a kind each, all met before the ones below
        trigger("Other", layer, {40.0f * float(layer), 0, -400});
    World().IgnoreLayerCollision(26, 27);
    Steps(1);
    Rider zone = trigger("Zone", 26, {0, 0, 0});
    MakeRider("Ignored", "Ignored", {0.5f, 0, 0}).hull->SetLayer(27);
    MakeRider("Seen", "Seen", {-0.5f, 0, 0}).hull->SetLayer(28);
    Steps(1);
    EXPECT_EQ(zone.hullLog->entries, (Entries{{2, 'E', "Seen"}}));
}

// The broadphase finds pairs one way for a few moving objects and another for a crowd: a crowd
// arriving and leaving changes no pair of those who stay (no exit, no new enter).
TEST_F(PhysicsTest, PairsCarryOnAsACrowdArrivesAndLeaves) {
    std::vector<Rider> few = Row(3, {-30, 0, 0});
    auto* log = Zone("Zone", {-30, 0, 0}, {2, 2, 2}, "PickUp")->gameObject()->AddComponent<TriggerLog>();
    Steps(1);
    EXPECT_EQ(World().lastStep().triggerPairs, 2 * 2 + 1);
    std::vector<Rider> crowd = Row(80, {-30, 0, 200});
    Steps(1);
    EXPECT_EQ(World().lastStep().triggerPairs, 2 * 2 + 1 + 2 * 79);
    for (Rider& r : crowd)
        Destroy(r.root);
    Steps(1);
    EXPECT_EQ(World().lastStep().triggerPairs, 2 * 2 + 1);
    EXPECT_EQ(log->entries, (Entries{{1, 'E', "Hull"}, {2, 'S', "Hull"}, {3, 'S', "Hull"}}));
    // The middle rider's reach meets both neighbours' hulls and its hull both their reaches.
    const std::vector<TriggerLog::Entry>& middle = few[1].rootLog->entries;
    ASSERT_EQ(middle.size(), 12u);
    for (const TriggerLog::Entry& e : middle)
        EXPECT_EQ(e.kind, e.step == 1 ? 'E' : 'S') << e.step;
}

}  // namespace
}  // namespace physics_test
