// Drawing the shipped game offscreen at 1280 × 720: the real first scene and start-up, then
// the campaign level with the most riders (ten bots and the player's rider on a forest road
// with its generated scenery, pick-ups and effects) started as the START button starts it,
// the game running between frames. Reports frames per second, the median and the 99th
// percentile of the drawing time over 600 frames, the draw calls, the time from nothing to
// the first drawn frame, and the process's memory: resident at each stage, its peak from the
// level's start and over the measured frames (after the program's release of the shader
// compiler's code, app/LevelMemory), and what the level's resident set is made of.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/LevelMemory.h"
#include "bench/FrameTimes.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Memory.h"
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

double Mb(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }
double RssMb() { return Mb(Memory::ResidentBytes()); }

// The resident set by where it lives (/proc/self/smaps): the GL driver's shader compiler
// (libLLVM), the driver itself (the dri/ and gallium libraries), the other mapped files (the
// program and its libraries), and anonymous memory (heap, stacks, the driver's and the
// game's allocations alike), in MB.
struct Breakdown {
    double llvm = 0, driver = 0, files = 0, anonymous = 0;
};
Breakdown ResidentBreakdown() {
    Breakdown b;
    std::ifstream in("/proc/self/smaps");
    std::string line, path;
    while (std::getline(in, line)) {
        unsigned long lo = 0, hi = 0;
        int at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &lo, &hi, &at) >= 2 && at > 0) {
            path = line.substr(size_t(at));
            continue;
        }
        size_t kb = 0;
        if (std::sscanf(line.c_str(), "Rss: %zu kB", &kb) != 1) continue;
        const double mb = double(kb) / 1024.0;
        if (path.find("libLLVM") != std::string::npos) b.llvm += mb;
        else if (path.find("/dri/") != std::string::npos || path.find("gallium") != std::string::npos)
            b.driver += mb;
        else if (!path.empty() && path[0] == '/') b.files += mb;
        else b.anonymous += mb;
    }
    return b;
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
    // Gives memory back as the program does: after the first screen and in each level.
    pel::LevelMemory levelMemory;
    auto t0 = Clock::now();
    auto renderer = Renderer::CreateOffscreen(1280, 720);
    if (!renderer) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("pel_bench_level_" + std::to_string(::getpid()))).string();
    const double contextMs = Ms(t0, Clock::now());
    const double beforeBoot = RssMb();
    Engine::Instance().AddSystem(&levelMemory);
    const double firstFrame = contextMs + BootGame(*renderer, dataDir);
    const double atMain = RssMb();
    Memory::ResetPeakResident();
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
    const double warmUpPeak = Mb(Memory::PeakResidentBytes());
    Memory::ResetPeakResident();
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
    ReportFrameTimes(state, std::move(ms));
    state.counters["draw_calls"] = draws;
    state.counters["triangles"] = triangles;
    state.counters["riders"] = double(Pel::Playground::Players().size());
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["level_build_frame_ms"] = firstLevelFrame;
    state.counters["rss_context_mb"] = beforeBoot;
    state.counters["rss_main_mb"] = atMain;
    state.counters["rss_level_mb"] = RssMb();
    const double steadyPeak = Mb(Memory::PeakResidentBytes());
    state.counters["level_peak_rss_mb"] = std::max(warmUpPeak, steadyPeak);  // from the level's start
    state.counters["steady_peak_rss_mb"] = steadyPeak;                       // the measured frames
    state.counters["released_code_mb"] = Mb(levelMemory.released());
    const Breakdown b = ResidentBreakdown();
    state.counters["rss_llvm_mb"] = b.llvm;
    state.counters["rss_driver_mb"] = b.driver;
    state.counters["rss_files_mb"] = b.files;
    state.counters["rss_anon_mb"] = b.anonymous;
    Engine::Instance().RemoveSystem(&levelMemory);
    Scene::Current().Reset();
    Log::ResetSink();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}
BENCHMARK(BM_RenderShippedLevel)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
