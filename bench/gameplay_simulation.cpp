// Gameplay figures on the shipped content and physics:
//   BM_StandardLevel   a whole standard level (5 bots, default tuning) played headless by the
//                      autopilot; reports game seconds simulated per wall second.
//   BM_Stress1000Bots  one physics step (bots, riders, triggers, camera) of 1,000 bots on one
//                      road; the iteration time is the step alone.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Gameplay.h"

using namespace engine;

namespace {

// The playing screen's physics-step duties: move the player's rider, run the win test.
class BenchDriver : public Component {
public:
    bool won = false;
    template <class V>
    void VisitFields(V& v) {
        Component::VisitFields(v);
    }
    void Start() override { Pel::Playing::BeginPlay(); }
    void FixedUpdate() override {
        Pel::Playing::MovePlayer(Pel::Autopilot::Steer());
        if (Pel::Playing::CheckWin()) won = true;
    }
};

Pel::Model::Gameplay& Tuning() {
    static Pel::Model::Gameplay g = [] {
        Pel::Model::Gameplay d;  // the record's defaults, with a chase camera
        d.ridingCamera = {{0, 3.5f, -7}, {18, 0, 0}, {6, 4, 6}};
        return d;
    }();
    return g;
}

// A level built straight into the play state (as the campaign's reset does), on theme 0.
void BuildLevel(int bots, const std::vector<int>& segments, double frameSeconds) {
    Log::SetSink([](const LogEntry&) {});  // knock-outs log a line each
    Engine::Instance().Init({.headless = true, .frameSeconds = frameSeconds});
    Scene::Current().Reset();
    Time::SetTimeScale(1);
    Time::SetFixedDeltaTime(0.02f);
    Random::InitState(7);
    PhysicsWorld::Instance();
    Pel::Host::Reset();
    Pel::Host::Installed().gameplay = &Tuning();
    Pel::PlayInfo::Reset();
    Pel::Bot::ResetGame();
    auto& level = Pel::PlayInfo::level;
    level.botsCount = bots;
    level.killCountToWin = std::min(bots, 3);
    level.segments = segments;
    level.maxDuration = 60;
    level.forceToFinishTime = 40;
    Pel::PlayInfo::players.push_back({});
    const auto& g = Tuning();
    for (int i = 0; i < bots; ++i) {
        Pel::Info::Player b;
        b.id = 1;
        b.characterId = 1 + i % 3;
        b.startPositionX = i % 2 == 0 ? -g.botsHorizontalInterval : g.botsHorizontalInterval;
        b.startPositionZ = g.firstBotsVerticalDistance + g.botsVerticalInterval * i;
        Pel::PlayInfo::players.push_back(b);
    }
    Pel::Playground::Instance()->Load();
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->AddComponent<Pel::PlayerCamera>();
    Pel::CampainLogic::StartGame();
    Object::Create("Driver")->AddComponent<BenchDriver>();
}

// Whole levels: each iteration plays 60 game seconds (rebuilding the level when it ends).
void BM_StandardLevel(benchmark::State& state) {
    const double frameSeconds = 1.0 / 60.0;
    constexpr int kSampleEvery = 8;
    const std::vector<int> road{0, 4, 1, 2, 3, 0, 4, 0};
    BuildLevel(5, road, frameSeconds);
    double gameSeconds = 0;
    int wins = 0, losses = 0;
    std::array<double, static_cast<int>(FramePhase::Count)> phases{};
    double physics = 0, simulate = 0;
    for (auto _ : state) {
        const int frames = static_cast<int>(60.0 / frameSeconds);
        for (int f = 0; f < frames; ++f) {
            // One frame in kSampleEvery times its phases: the clock reads of every frame's
            // would cost a few per cent of the figure measured.
            Engine::Instance().SetProfiling(f % kSampleEvery == 0);
            Engine::Instance().RunFrame();
            const auto& seconds = Engine::Instance().profile().seconds;
            for (size_t i = 0; i < phases.size(); ++i)
                phases[i] += seconds[i];
            if (Engine::Instance().profile().fixedSteps > 0) {
                const auto& st = PhysicsWorld::Instance().lastStep();
                const int n = Engine::Instance().profile().fixedSteps;
                physics += (st.syncSeconds + st.simulateSeconds + st.writeSeconds + st.triggerSeconds) * n;
                simulate += st.simulateSeconds * n;
            }
            auto* me = Pel::Playground::Player();
            if (me->State() == Pel::Player::StateMode::Win || me->State() == Pel::Player::StateMode::Lose) {
                (me->State() == Pel::Player::StateMode::Win ? wins : losses)++;
                state.PauseTiming();
                BuildLevel(5, road, frameSeconds);
                state.ResumeTiming();
            }
        }
        gameSeconds += 60;
    }
    state.counters["game_s_per_wall_s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    Engine::Instance().SetProfiling(false);
    // Wall microseconds per game second spent in the frame's main phases (from the frames
    // sampled).
    const char* names[] = {"poll", "posted", "fixed",    "update", "routines",
                           "late", "draw",   "endframe", "release"};
    const double perGameSecond = 1e6 * kSampleEvery / gameSeconds;
    state.counters["physics_us"] = physics * perGameSecond;
    state.counters["bullet_us"] = simulate * perGameSecond;
    for (int i : {2, 3, 4, 5})
        state.counters[std::string(names[i]) + "_us"] = phases[static_cast<size_t>(i)] * perGameSecond;
    state.counters["wins"] = wins;
    state.counters["losses"] = losses;
    Scene::Current().Reset();
    Log::ResetSink();
}
BENCHMARK(BM_StandardLevel)->Unit(benchmark::kMillisecond)->MinTime(3);

// One physics step of a pack of 1,000 bots, timed alone (frames hold exactly one step).
void BM_Stress1000Bots(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    std::vector<int> road(static_cast<size_t>(5 + bots * 5 / 100), 0);  // straights, 100 each
    BuildLevel(bots, road, 0.02);
    Engine::Instance().SetProfiling(true);  // the step's time is the figure
    for (int i = 0; i < 50; ++i)
        Engine::Instance().RunFrame();  // settle: starts, contacts, routines
    double worst = 0, physicsTotal = 0;
    for (auto _ : state) {
        Engine::Instance().RunFrame();
        const auto& p = Engine::Instance().profile();
        double step = p.seconds[static_cast<int>(FramePhase::Fixed)];
        const auto& physics = PhysicsWorld::Instance().lastStep();
        physicsTotal +=
            physics.syncSeconds + physics.simulateSeconds + physics.writeSeconds + physics.triggerSeconds;
        worst = std::max(worst, step);
        state.SetIterationTime(step);
    }
    const auto& physics = PhysicsWorld::Instance().lastStep();
    state.counters["worst_step_ms"] = worst * 1000;
    state.counters["physics_ms"] = physicsTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["trigger_pairs"] = physics.triggerPairs;
    state.counters["bots_alive"] = Pel::Bot::RemainedBotsCount();
    Engine::Instance().SetProfiling(false);
    Scene::Current().Reset();
    Log::ResetSink();
}
BENCHMARK(BM_Stress1000Bots)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

PEL_REGISTER_TYPE(BenchDriver, "Bench.GameplayDriver");
