// Engine core figures: per-frame dispatch, template cloning, routine resumption, and the
// allocations of a steady-state frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

// Counts every allocation of the benchmark program (malloc-backed, so free is the right
// release; GCC cannot see that the pair matches).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {
struct Spin : Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

struct Part : Component {
    float value = 1;
    Ref<Transform> link;
    PEL_FIELDS(value, link)
};

void Fresh() {
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
}

// A frame with 10,000 active behaviours; reports ns per behaviour and allocations per frame.
void BM_FrameDispatch10k(benchmark::State& state) {
    Fresh();
    for (int i = 0; i < 10000; ++i)
        Object::Create("B")->AddComponent<Spin>();
    for (int i = 0; i < 10; ++i)
        Engine::Instance().RunFrame();  // warm up: starts, list capacity
    int64_t before = allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        Engine::Instance().RunFrame();
        ++frames;
    }
    int64_t allocs = allocations.load() - before;
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    Scene::Current().Reset();
}
BENCHMARK(BM_FrameDispatch10k)->Unit(benchmark::kMicrosecond);

// Cloning a template of 50 objects holding 100 components (50 transforms + 50 parts).
void BM_Clone50Objects100Components(benchmark::State& state) {
    Fresh();
    Object* root = Object::CreateTemplate("Root");
    Transform* prev = root->transform();
    root->AddComponent<Part>();
    for (int i = 1; i < 50; ++i) {
        Object* o = Object::CreateTemplate("Child");
        o->transform()->SetParent(i % 5 == 0 ? root->transform() : prev, false);
        o->AddComponent<Part>()->link = prev;
        prev = o->transform();
    }
    for (auto _ : state) {
        Object* copy = Instantiate(root);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        Destroy(copy);
        Scene::Current().ReleaseDestroyed();
        state.ResumeTiming();
    }
    Scene::Current().Reset();
}
BENCHMARK(BM_Clone50Objects100Components)->Unit(benchmark::kMicrosecond);

// Resuming 10,000 routines that wait for the next frame; reports ns per resumption.
void BM_RoutineResume(benchmark::State& state) {
    Fresh();
    struct Host : Component {};
    Host* host = Object::Create("Host")->AddComponent<Host>();
    auto loop = []() -> Routine {
        for (;;)
            co_await NextFrame();
    };
    for (int i = 0; i < 10000; ++i)
        host->StartRoutine(loop());
    Engine::Instance().RunFrame();
    for (auto _ : state)
        Engine::Instance().RunFrame();
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Current().Reset();
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);
}  // namespace
