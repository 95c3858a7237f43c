// Rider workloads: 3,000 fixed steps of 0.02 s (one minute of game time) run headless,
// one step per frame, for N riders. Each benchmark run is one whole loop; it reports
//   loop_s        wall seconds of the 3,000 frames
//   ms_per_step   loop_s / 3,000 in milliseconds
//   x_realtime    game seconds per wall second
//   peak_rss_mb   the process's resident peak during the loop (reset before the build)
//   begin_*       pair begins (OnTriggerEnter) per kind over the loop
//
//   BM_WorkloadObjects/N   riders built from engine objects: a kinematic box body (0.5 × 0.8
//                          × 1.0) following a closed Catmull-Rom road of about 2,000 units at
//                          20–40 units/s, steering sideways on a sine of time (own phase), with
//                          a reach sensor (ball, radius 3) and an ahead sensor (box 2 × 1 × 4,
//                          6 units ahead); 50 pick-up balls and 10 ramp boxes along the road.
//                          Riders do not collide with each other; sensors see riders, pick-ups
//                          and ramps; bodies see pick-ups and ramps.
//   BM_WorkloadShipped/N   the shipped rider templates on a road of shipped segments: the
//                          player's rider steered by the autopilot and N − 1 bots (Pel.Bot),
//                          every rider immortal, starting in a grid of 4 lanes across the
//                          road (3 units apart) and rows 5 units apart.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicsLayers.h"

using namespace engine;

namespace {

constexpr int kSteps = 3000;
constexpr float kStep = 0.02f;

// Peak resident set since the last reset, in MiB (Linux: VmHWM, reset through clear_refs).
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Report(benchmark::State& state, double loopSeconds) {
    state.counters["loop_s"] = loopSeconds;
    state.counters["ms_per_step"] = loopSeconds * 1000 / kSteps;
    state.counters["x_realtime"] = kSteps * kStep / loopSeconds;
    state.counters["peak_rss_mb"] = PeakRssMb();
}

// ---------------------------------------------------------------------------------------
// Engine-object workload

// Layers of this workload (numbers the shipped content leaves free).
constexpr int kBodyLayer = 20, kSensorLayer = 21, kPickUpLayer = 22, kRampLayer = 23;

// A closed road: a Catmull-Rom loop through a ring of 24 control points, baked every 0.2 units.
struct LoopRoad {
    static constexpr float kSpacing = 0.2f;
    std::vector<Vector3> position, forward;
    float length = 0;

    LoopRoad() {
        constexpr int kControls = 24;
        std::vector<Vector3> c;
        for (int i = 0; i < kControls; ++i) {
            float a = 6.2831853f * float(i) / kControls;
            float r = 318 + 22 * std::sin(3.0f * a);
            c.push_back({r * std::cos(a), 4 * std::sin(5.0f * a), r * std::sin(a)});
        }
        auto at = [&](int segment, float t) {
            const Vector3& p0 = c[size_t((segment + kControls - 1) % kControls)];
            const Vector3& p1 = c[size_t(segment % kControls)];
            const Vector3& p2 = c[size_t((segment + 1) % kControls)];
            const Vector3& p3 = c[size_t((segment + 2) % kControls)];
            float t2 = t * t, t3 = t2 * t;
            return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                           (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
        };
        // Dense samples, then points every kSpacing units of arc length.
        std::vector<Vector3> dense;
        for (int s = 0; s < kControls; ++s)
            for (int k = 0; k < 400; ++k)
                dense.push_back(at(s, float(k) / 400));
        dense.push_back(dense.front());
        float next = 0, walked = 0;
        for (size_t i = 1; i < dense.size(); ++i) {
            float d = Distance(dense[i - 1], dense[i]);
            while (next <= walked + d) {
                float t = d > 0 ? (next - walked) / d : 0;
                position.push_back(dense[i - 1] + (dense[i] - dense[i - 1]) * t);
                forward.push_back(Normalized(dense[i] - dense[i - 1]));
                next += kSpacing;
            }
            walked += d;
        }
        length = walked;
    }
    size_t Index(float distance) const {
        float d = std::fmod(distance, length);
        if (d < 0) d += length;
        size_t i = static_cast<size_t>(d / kSpacing);
        return i < position.size() ? i : position.size() - 1;
    }
};

const LoopRoad& Road() {
    static const LoopRoad road;
    return road;
}

// Pair begins of the engine-object workload, by kind.
struct ObjectCounts {
    int64_t reachRider = 0, reachPickUp = 0, reachRamp = 0;
    int64_t aheadRider = 0, aheadPickUp = 0, aheadRamp = 0;
    int64_t bodyPickUp = 0, bodyRamp = 0;
};
ObjectCounts gObjectCounts;

// On a sensor's object: counts what it sees begin.
class WorkloadSensor : public Component {
public:
    bool ahead = false;
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void OnTriggerEnter(Collider* other) override {
        int layer = other->gameObject()->layer();
        auto& c = gObjectCounts;
        if (layer == kBodyLayer) ++(ahead ? c.aheadRider : c.reachRider);
        else if (layer == kPickUpLayer) ++(ahead ? c.aheadPickUp : c.reachPickUp);
        else if (layer == kRampLayer) ++(ahead ? c.aheadRamp : c.reachRamp);
    }
};

// On a pick-up or a ramp: counts bodies that reach it.
class WorkloadTarget : public Component {
public:
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void OnTriggerEnter(Collider* other) override {
        if (other->gameObject()->layer() != kBodyLayer) return;
        ++(gameObject()->layer() == kPickUpLayer ? gObjectCounts.bodyPickUp : gObjectCounts.bodyRamp);
    }
};

// On a rider's centre-line object: follows the road and steers its body sideways every step.
class WorkloadRider : public Component {
public:
    float distance = 0, speed = 30, phase = 0;
    Transform* body = nullptr;
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void FixedUpdate() override {
        const LoopRoad& road = Road();
        distance += speed * Time::fixedDeltaTime();
        size_t i = road.Index(distance);
        transform()->SetPositionAndRotation(road.position[i], Quat::LookRotation(road.forward[i], Vec3::up));
        float x = 4 * std::sin(0.8f * static_cast<float>(Time::fixedTime()) + phase);
        body->SetLocalPosition({x, 0.5f, 0});
    }
};

void SetWorkloadLayers(PhysicsWorld& world) {
    const int mine[] = {kBodyLayer, kSensorLayer, kPickUpLayer, kRampLayer};
    for (int a : mine)
        for (int b = 0; b < 32; ++b)
            world.IgnoreLayerCollision(a, b, true);
    for (auto [a, b] : {std::pair{kSensorLayer, kBodyLayer}, std::pair{kSensorLayer, kPickUpLayer},
                        std::pair{kSensorLayer, kRampLayer}, std::pair{kBodyLayer, kPickUpLayer},
                        std::pair{kBodyLayer, kRampLayer}})
        world.IgnoreLayerCollision(a, b, false);
}

void BuildObjectWorkload(int riders) {
    const LoopRoad& road = Road();
    for (int k = 0; k < 50; ++k) {
        size_t i = road.Index(road.length * float(k) / 50 + 17);
        Object* p = Object::Create("PickUp");
        p->SetLayer(kPickUpLayer);
        Quaternion q = Quat::LookRotation(road.forward[i], Vec3::up);
        p->transform()->SetPosition(road.position[i] + q * Vector3(3.0f * float(k % 3 - 1), 0.5f, 0));
        auto* s = p->AddComponent<SphereCollider>();
        s->SetRadius(0.5f);
        s->SetIsTrigger(true);
        p->AddComponent<WorkloadTarget>();
    }
    for (int k = 0; k < 10; ++k) {
        size_t i = road.Index(road.length * (float(k) + 0.5f) / 10);
        Object* r = Object::Create("Ramp");
        r->SetLayer(kRampLayer);
        r->transform()->SetPositionAndRotation(road.position[i] + Vector3(0, 0.25f, 0),
                                               Quat::LookRotation(road.forward[i], Vec3::up));
        auto* b = r->AddComponent<BoxCollider>();
        b->SetSize({4, 0.5f, 3});
        b->SetIsTrigger(true);
        r->AddComponent<WorkloadTarget>();
    }
    for (int n = 0; n < riders; ++n) {
        Object* rider = Object::Create("Rider");
        auto* mover = rider->AddComponent<WorkloadRider>();
        const int row = n / 4;  // four abreast
        mover->distance = 5.0f * float(row);
        mover->speed = 20 + 20 * std::fmod(0.618034f * float(n), 1.0f);
        mover->phase = 0.7f * float(n);
        size_t i = road.Index(mover->distance);
        rider->transform()->SetPositionAndRotation(road.position[i],
                                                   Quat::LookRotation(road.forward[i], Vec3::up));
        Object* body = Object::Create("Body", rider->transform());
        body->SetLayer(kBodyLayer);
        body->transform()->SetLocalPosition({-7.5f + 5.0f * float(n % 4), 0.5f, 0});
        auto* rb = body->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        body->AddComponent<BoxCollider>()->SetSize({0.5f, 0.8f, 1.0f});
        mover->body = body->transform();

        Object* reach = Object::Create("Reach", body->transform());
        reach->SetLayer(kSensorLayer);
        auto* ball = reach->AddComponent<SphereCollider>();
        ball->SetRadius(3);
        ball->SetIsTrigger(true);
        reach->AddComponent<WorkloadSensor>();

        Object* ahead = Object::Create("Ahead", body->transform());
        ahead->SetLayer(kSensorLayer);
        ahead->transform()->SetLocalPosition({0, 0, 6});
        auto* box = ahead->AddComponent<BoxCollider>();
        box->SetSize({2, 1, 4});
        box->SetIsTrigger(true);
        ahead->AddComponent<WorkloadSensor>()->ahead = true;
    }
}

// The rider counts both workloads run at, each once (a run is 3,000 steps).
void RiderCounts(benchmark::internal::Benchmark* b) {
    for (int n : {6, 50, 200, 1000})
        b->Arg(n);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

void BM_WorkloadObjects(benchmark::State& state) {
    const int riders = static_cast<int>(state.range(0));
    double loop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Instance().Init({.headless = true, .frameSeconds = kStep});
        Scene::Current().Reset();
        PhysicsWorld& world = PhysicsWorld::Instance();
        world.Reset();
        Time::SetTimeScale(1);
        Time::SetFixedDeltaTime(kStep);
        SetWorkloadLayers(world);
        ResetPeakRss();
        gObjectCounts = {};
        BuildObjectWorkload(riders);
        state.ResumeTiming();
        double t0 = Seconds();
        for (int f = 0; f < kSteps; ++f)
            Engine::Instance().RunFrame();
        loop = Seconds() - t0;
        state.PauseTiming();
        Report(state, loop);
        Scene::Current().Reset();
        world.Reset();
        state.ResumeTiming();
    }
    const ObjectCounts& c = gObjectCounts;
    state.counters["begin_reach_rider"] = double(c.reachRider);
    state.counters["begin_reach_pickup"] = double(c.reachPickUp);
    state.counters["begin_reach_ramp"] = double(c.reachRamp);
    state.counters["begin_ahead_rider"] = double(c.aheadRider);
    state.counters["begin_ahead_pickup"] = double(c.aheadPickUp);
    state.counters["begin_ahead_ramp"] = double(c.aheadRamp);
    state.counters["begin_body_pickup"] = double(c.bodyPickUp);
    state.counters["begin_body_ramp"] = double(c.bodyRamp);
}
BENCHMARK(BM_WorkloadObjects)->Apply(RiderCounts);

// ---------------------------------------------------------------------------------------
// Shipped riders and bots

struct ShippedCounts {
    int64_t touch = 0, reach = 0, pickUp = 0, ramp = 0;
};
ShippedCounts gShippedCounts;

// Added to every rider's body: counts what the body runs into (zones of other riders,
// pick-ups, ramps). Each pair is counted once, from the body's side.
class WorkloadBodyCounter : public Component {
public:
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void OnTriggerEnter(Collider* other) override {
        int layer = other->gameObject()->layer();
        auto& c = gShippedCounts;
        if (layer == Pel::PhysicsLayers::EnemyTouchArea()) ++c.touch;
        else if (layer == Pel::PhysicsLayers::EnemyInreachArea()) ++c.reach;
        else if (layer == Pel::PhysicsLayers::PickUp()) ++c.pickUp;
        else if (layer == Pel::PhysicsLayers::Ramp()) ++c.ramp;
    }
};

// The playing screen's physics-step duty: the player's rider steered by the autopilot.
class WorkloadDriver : public Component {
public:
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void Start() override { Pel::Playing::BeginPlay(); }
    void FixedUpdate() override { Pel::Playing::MovePlayer(Pel::Autopilot::Steer()); }
};

Pel::Model::Gameplay& ShippedTuning() {
    static Pel::Model::Gameplay g = [] {
        Pel::Model::Gameplay d;
        d.ridingCamera = {{0, 3.5f, -7}, {18, 0, 0}, {6, 4, 6}};
        return d;
    }();
    return g;
}

void BuildShippedWorkload(int riders) {
    Log::SetSink([](const LogEntry&) {});
    Engine::Instance().Init({.headless = true, .frameSeconds = kStep});
    Scene::Current().Reset();
    PhysicsWorld::Instance().Reset();
    Time::SetTimeScale(1);
    Time::SetFixedDeltaTime(kStep);
    Random::InitState(7);
    Pel::Host::Reset();
    Pel::Host::Installed().gameplay = &ShippedTuning();
    Pel::PlayInfo::Reset();
    Pel::Bot::ResetGame();
    const int bots = riders - 1;
    auto& level = Pel::PlayInfo::level;
    level.botsCount = bots;
    level.killCountToWin = bots + 1;
    // Segments of the first theme in turn; long enough for the grid and a minute of riding.
    const int rows = (riders + 3) / 4;
    level.segments.assign(8 + static_cast<size_t>(rows) * 5 / 100, 0);
    for (size_t i = 0; i < level.segments.size(); ++i)
        level.segments[i] = static_cast<int>(i % 5);
    level.maxDuration = 60;
    level.forceToFinishTime = 40;
    // Four lanes across the road (start offsets are whole units).
    constexpr int kLanes[] = {-4, -1, 1, 4};
    Pel::Info::Player me;
    me.startPositionX = kLanes[0];
    Pel::PlayInfo::players.push_back(me);
    for (int i = 1; i < riders; ++i) {
        Pel::Info::Player b;
        b.id = 1;
        b.characterId = 1 + i % 3;
        b.startPositionX = kLanes[i % 4];
        const int row = i / 4;
        b.startPositionZ = 5 * row;
        Pel::PlayInfo::players.push_back(b);
    }
    Pel::Playground::Instance()->Load();
    for (const auto& ref : Pel::Playground::Players()) {
        Pel::Player* p = ref.Get();
        if (!p) continue;
        p->SetHealth(1 << 30);  // immortal: no hit ends a rider
        if (Transform* body = p->ChildObject()) body->gameObject()->AddComponent<WorkloadBodyCounter>();
    }
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->AddComponent<Pel::PlayerCamera>();
    Pel::CampainLogic::StartGame();
    Object::Create("Driver")->AddComponent<WorkloadDriver>();
}

void BM_WorkloadShipped(benchmark::State& state) {
    const int riders = static_cast<int>(state.range(0));
    double loop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakRss();
        gShippedCounts = {};
        BuildShippedWorkload(riders);
        state.ResumeTiming();
        double t0 = Seconds();
        for (int f = 0; f < kSteps; ++f)
            Engine::Instance().RunFrame();
        loop = Seconds() - t0;
        state.PauseTiming();
        Report(state, loop);
        Scene::Current().Reset();
        Log::ResetSink();
        state.ResumeTiming();
    }
    state.counters["begin_touch"] = double(gShippedCounts.touch);
    state.counters["begin_reach"] = double(gShippedCounts.reach);
    state.counters["begin_pickup"] = double(gShippedCounts.pickUp);
    state.counters["begin_ramp"] = double(gShippedCounts.ramp);
    state.counters["colliders"] = PhysicsWorld::Instance().lastStep().colliders;
    state.counters["bodies"] = PhysicsWorld::Instance().lastStep().bodies;
}
BENCHMARK(BM_WorkloadShipped)->Apply(RiderCounts);

}  // namespace

PEL_REGISTER_TYPE(WorkloadSensor, "Bench.WorkloadSensor");
PEL_REGISTER_TYPE(WorkloadTarget, "Bench.WorkloadTarget");
PEL_REGISTER_TYPE(WorkloadRider, "Bench.WorkloadRider");
PEL_REGISTER_TYPE(WorkloadBodyCounter, "Bench.WorkloadBodyCounter");
PEL_REGISTER_TYPE(WorkloadDriver, "Bench.WorkloadDriver");
