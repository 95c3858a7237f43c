// Physics figures: one step of a level-sized scene. 200 riders (a dynamic body with one
// collider and two trigger zones, moved forward and sideways by code every step like the
// rider code does) ride in a pack on a 2,000-triangle mesh road past 100 trigger pick-ups,
// with the layer matrix of Configs/PhysicsLayers. Argument: the riders' collider shape.
#include <benchmark/benchmark.h>

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Mesh.h"

using namespace engine;

namespace {

std::atomic<int64_t> bulletAllocations{0};
void* CountingAlloc(size_t n) {
    bulletAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void CountingFree(void* p) { std::free(p); }

// A flat strip along +z from 0 to `length`, `width` across, two triangles per row.
std::shared_ptr<Mesh> Road(float length, float width, int rows) {
    auto m = std::make_shared<Mesh>("Road");
    for (int r = 0; r <= rows; ++r) {
        float z = length * r / rows;
        m->vertices.push_back({-width / 2, 0, z});
        m->vertices.push_back({width / 2, 0, z});
    }
    for (int r = 0; r < rows; ++r) {
        int a = 2 * r, b = a + 1, c = a + 2, d = a + 3;
        m->triangles.insert(m->triangles.end(), {a, c, b, b, c, d});
    }
    return m;
}

struct Pack {
    std::vector<Transform*> riders;  // on the road's centre line
    std::vector<Transform*> bodies;  // their sideways-moving bodies
    std::vector<float> lanes;

    void Build(int shape) {
        int rider = Layers::NameToLayer("Rider");
        int reach = Layers::NameToLayer("EnemyInreachArea");
        int touch = Layers::NameToLayer("EnemyTouchArea");
        int pickUp = Layers::NameToLayer("PickUp");
        Object::Create("Road")->AddComponent<MeshCollider>()->SetSharedMesh(Road(2000, 10, 1000));
        for (int i = 0; i < 200; ++i) {
            Object* r = Object::Create("Rider");
            r->transform()->SetPosition(
                {0, 0, 100 + 2.5f * (i / 5)});  // NOLINT(bugprone-integer-division): rows of five
            Object* body = Object::Create("Body", r->transform());
            body->SetLayer(rider);
            float lane = -4.0f + 2.0f * (i % 5);
            body->transform()->SetLocalPosition({lane, 0.9f, 0});
            body->AddComponent<Rigidbody>()->SetFreezeRotation(true);
            if (shape == 0) {
                auto* box = body->AddComponent<BoxCollider>();
                box->SetSize({0.8f, 1.6f, 1.2f});
            } else if (shape == 1) {
                auto* capsule = body->AddComponent<CapsuleCollider>();
                capsule->SetRadius(0.4f);
                capsule->SetHeight(1.6f);
            } else {
                body->AddComponent<SphereCollider>()->SetRadius(0.6f);
            }
            for (auto [name, layer, size] : {std::tuple{"Reach", reach, Vector3(3, 2, 4)},
                                             std::tuple{"Touch", touch, Vector3(1.5f, 2, 2)}}) {
                Object* z = Object::Create(name, body->transform());
                z->SetLayer(layer);
                auto* zone = z->AddComponent<BoxCollider>();
                zone->SetSize(size);
                zone->SetIsTrigger(true);
            }
            riders.push_back(r->transform());
            bodies.push_back(body->transform());
            lanes.push_back(lane);
        }
        for (int i = 0; i < 100; ++i) {
            Object* p = Object::Create("PickUp");
            p->SetLayer(pickUp);
            p->transform()->SetPosition({-3.0f + 3.0f * (i % 3), 0.5f, 20.0f * i});
            p->AddComponent<BoxCollider>()->SetIsTrigger(true);
        }
    }

    // What the rider code does every step: forward along the road, sideways within it,
    // keeping the height physics gave the body.
    void Move(int step) {
        for (size_t i = 0; i < riders.size(); ++i) {
            Vector3 p = riders[i]->position();
            riders[i]->SetPosition({p.x, p.y, p.z + 0.06f});
            float y = bodies[i]->localPosition().y;
            float x = lanes[i] + 0.8f * std::sin(0.05f * step + float(i));
            bodies[i]->SetLocalPosition({x, y, 0});
        }
    }
};

void BM_PhysicsStep200Riders(benchmark::State& state) {
    Engine::Instance().Init({.headless = true});
    Engine::Instance().SetProfiling(true);  // the step's stages are timed
    Scene::Current().Reset();
    PhysicsWorld& world = PhysicsWorld::Instance();
    world.Reset();
    Pack pack;
    pack.Build(static_cast<int>(state.range(0)));
    int step = 0;
    for (; step < 100; ++step) {  // settle on the road
        pack.Move(step);
        world.Step(0.02f);
    }
    double sync = 0, simulate = 0, write = 0, triggers = 0;
    int64_t pairs = 0, events = 0, steps = 0;
    btAlignedAllocSetCustom(CountingAlloc, CountingFree);
    bulletAllocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pack.Move(step++);
        state.ResumeTiming();
        world.Step(0.02f);
        const PhysicsStepStats& s = world.lastStep();
        sync += s.syncSeconds;
        simulate += s.simulateSeconds;
        write += s.writeSeconds;
        triggers += s.triggerSeconds;
        pairs += s.triggerPairs;
        events += s.events;
        ++steps;
    }
    btAlignedAllocSetCustom(nullptr, nullptr);
    double n = steps ? double(steps) : 1;
    state.counters["sync_us"] = sync / n * 1e6;
    state.counters["simulate_us"] = simulate / n * 1e6;
    state.counters["write_us"] = write / n * 1e6;
    state.counters["triggers_us"] = triggers / n * 1e6;
    state.counters["trigger_pairs"] = double(pairs) / n;
    state.counters["events"] = double(events) / n;
    state.counters["bullet_allocs_per_step"] = double(bulletAllocations.load()) / n;
    Engine::Instance().SetProfiling(false);
    Scene::Current().Reset();
}
// 0: box bodies, 1: capsules, 2: balls.
BENCHMARK(BM_PhysicsStep200Riders)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
