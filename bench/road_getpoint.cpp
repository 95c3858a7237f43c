// Road point queries: what every rider, bot, seeker and the camera ask every physics step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "gameplay/Road.h"
#include "gameplay/Spline.h"

namespace {

using engine::Object;
using engine::Vector3;

// One S-bend segment of about 167 units with auto-sampled sections, like the game's templates.
void LaySegment(int index) {
    struct P {
        Vector3 position, euler;
    };
    const P points[] = {{{0, 0, 0}, {0, 0, 0}},
                        {{10, 0, 55}, {0, 20, 0}},
                        {{-10, 2, 110}, {0, -20, 5}},
                        {{0, 0, 165}, {0, 0, 0}}};
    Object* segment = Object::Create("Segment" + std::to_string(index));
    segment->SetActive(false);
    segment->AddComponent<Tavrik::Spline::Spline>();
    for (const P& p : points) {
        Object* o = Object::Create("P", segment->transform());
        o->transform()->SetLocalPosition(p.position);
        o->transform()->SetLocalEulerAngles(p.euler);
        o->AddComponent<Tavrik::Spline::SplinePoint>();
    }
    auto* road = segment->AddComponent<Road>();
    road->width = 12;
    road->buildSurface = false;
    segment->SetActive(true);
}

// Lays the road once per benchmark run and clears the scene afterwards.
struct BenchRoad {
    BenchRoad() {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        for (int i = 0; i < 12; ++i)
            LaySegment(i);
    }
    ~BenchRoad() { engine::Scene::Current().Reset(); }
};

// Queries at random distances all over the road (the worst case for the caches).
void BM_RoadGetPoint(benchmark::State& state) {
    BenchRoad road;
    const float total = Road::TotalLenght();
    engine::RandomGenerator random(12345);
    std::vector<float> distances(4096);
    for (float& d : distances)
        d = random.Range(-10.0f, total + 10.0f);

    size_t i = 0;
    for (auto _ : state) {
        Road::Point p = Road::GetPoint(distances[i++ & 4095]);
        benchmark::DoNotOptimize(p);
    }
    state.counters["segments"] = static_cast<double>(Road::all().size());
    state.counters["length"] = total;
}
BENCHMARK(BM_RoadGetPoint);

// Eight riders a few units apart moving along the road, each asking once per step.
void BM_RoadGetPointRiders(benchmark::State& state) {
    BenchRoad road;
    const float total = Road::TotalLenght();
    float riders[8];
    for (int r = 0; r < 8; ++r)
        riders[r] = 3.0f * static_cast<float>(r);
    for (auto _ : state) {
        for (float& d : riders) {
            d += 0.4f;
            if (d > total) d -= total;
            Road::Point p = Road::GetPoint(d);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8);
}
BENCHMARK(BM_RoadGetPointRiders);

}  // namespace
