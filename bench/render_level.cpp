// Drawing the shipped game offscreen at 1280 × 720: the real first scene and start-up, then
// the campaign level with the most riders (ten bots and the player's rider on a forest road
// with its generated scenery, pick-ups and effects) started as the START button starts it,
// the game running between frames. Reports frames per second, the median and the 99th
// percentile of the drawing time over 600 frames, the draw calls, the time from nothing to
// the first drawn frame, and the process's peak memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/render/Renderer.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"
#include "services/Profile.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Resident memory of the process now (VmRSS) or at its peak (VmHWM), in MB.
double RssMb(const char* key = "VmHWM:") {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = key;
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0) return std::stod(line.substr(k.size())) / 1024.0;
    return 0;
}

// The program's start-up: data in a fresh folder, the first scene, the start-up hooks; then
// frames until the main screen has built its level. Returns the milliseconds to the first
// frame drawn after the scene loaded.
double BootGame(Renderer& renderer, const std::string& dataDir) {
    Log::SetSink([](const LogEntry&) {});
    Application::SetDataDir(dataDir);
    Application::SetHeadless(true);
    Engine::Instance().Init({.headless = true});
    auto t0 = Clock::now();
    Startup::Run(StartupMoment::BeforeSplashScreen);
    Scene::Current().Load("Scenes/Main");
    Startup::Run(StartupMoment::AfterSceneLoad);
    Engine::Instance().RunFrame();
    renderer.RenderFrame();
    renderer.Finish();
    double first = Ms(t0, Clock::now());
    for (int i = 0; i < 600 && !Pel::Playground::Player(); ++i)
        Engine::Instance().RunFrame();
    return first;
}

void BM_RenderShippedLevel(benchmark::State& state) {
    auto t0 = Clock::now();
    auto renderer = Renderer::CreateOffscreen(1280, 720);
    if (!renderer) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("pel_bench_level_" + std::to_string(::getpid()))).string();
    const double contextMs = Ms(t0, Clock::now());
    const double beforeBoot = RssMb("VmRSS:");
    const double firstFrame = contextMs + BootGame(*renderer, dataDir);
    const double atMain = RssMb("VmRSS:");
    // The level with the most riders; the main screen's START does the same as StartGame.
    Infrastructure::Profile::SetLevel(12);
    Pel::CampainLogic::ResetGame();
    auto tLevel = Clock::now();
    Engine::Instance().RunFrame();
    renderer->RenderFrame();
    renderer->Finish();
    const double firstLevelFrame = Ms(tLevel, Clock::now());
    Pel::CampainLogic::StartGame();
    for (int i = 0; i < 240; ++i) {  // riders get going; first uploads
        Engine::Instance().RunFrame();
        renderer->RenderFrame();
    }
    renderer->Finish();
    std::vector<double> ms;
    ms.reserve(size_t(state.max_iterations));
    int draws = 0, triangles = 0;
    for (auto _ : state) {
        Engine::Instance().RunFrame();
        auto a = Clock::now();
        renderer->RenderFrame();
        renderer->Finish();
        ms.push_back(Ms(a, Clock::now()));
        draws = renderer->stats().drawCalls;
        triangles = renderer->stats().triangles;
    }
    std::sort(ms.begin(), ms.end());
    double total = 0;
    for (double v : ms)
        total += v;
    state.counters["fps"] = 1000.0 * double(ms.size()) / total;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["draw_calls"] = draws;
    state.counters["triangles"] = triangles;
    state.counters["riders"] = double(Pel::Playground::Players().size());
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["level_build_frame_ms"] = firstLevelFrame;
    state.counters["rss_context_mb"] = beforeBoot;
    state.counters["rss_main_mb"] = atMain;
    state.counters["rss_level_mb"] = RssMb("VmRSS:");
    state.counters["peak_rss_mb"] = RssMb();
    Scene::Current().Reset();
    Log::ResetSink();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}
BENCHMARK(BM_RenderShippedLevel)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
