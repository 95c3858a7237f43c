#include "app/App.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/Autoplay.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/WindowSystem.h"
#include "engine/web/WebRequest.h"
#include "toolkit/Console.h"

namespace pel {

namespace {
// A whole number that fits T. CLI11 reads numbers with strtoll/strtoull, which turn one beyond
// the type's range into its largest value: `--frames 18446744073709551617` would run for ever.
template <class T>
CLI::Validator FitsIn() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            T value{};
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc::result_out_of_range)
                return fmt::format("{} is out of range ({} to {})", text, std::numeric_limits<T>::min(),
                                   std::numeric_limits<T>::max());
            if (ec != std::errc() || end != text.data() + text.size()) return text + " is not a whole number";
            return {};
        },
        "");
}
}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"Pel: a road-combat racer. Knock out enough bots to win each level."};
    cli.add_flag("--headless", o.headless, "Run without a window or sound, on a virtual clock (1/60 s a frame)");
    cli.add_option("--frames", o.frames, "Run this many frames, then exit")
        ->check(FitsIn<int64_t>())
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", o.seed, "Seed of the random numbers (same seed and input: same game)")
        ->check(FitsIn<uint64_t>());
    cli.add_option("--data-dir", o.dataDir, "Folder for saved data and cache (default: XDG folders)");
    cli.add_option("--assets", o.assetsDir, "Folder of the game's assets")->check(CLI::ExistingDirectory);
    cli.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(320, 7680));
    cli.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(240, 4320));
    cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    cli.add_option("--screenshot", o.screenshot, "Headless: save a PNG of the last frame to this file");
    cli.add_flag("--autoplay", o.autoplay, "Let the built-in agent play");
    cli.add_flag("--console", o.console, "Show the in-game debug console (this run only)");
    cli.add_option("--levels", o.levels, "With --autoplay: play this many levels, then exit")
        ->check(FitsIn<int>())
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--report", o.report, "With --autoplay: write what happened as JSON to this file");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::printf("%s", cli.help().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "pel: %s\nRun 'pel --help' for the options.\n", e.what());
        return 2;
    }
    return std::nullopt;
}

int RunApp(const AppOptions& o) {
    using namespace engine;
    const auto wallStart = std::chrono::steady_clock::now();

    Log::SetMainThread();
    Startup::Run(StartupMoment::BeforeSplashScreen);

    if (!o.assetsDir.empty()) Resources::SetAssetsFolder(o.assetsDir);
    if (!std::filesystem::is_directory(Resources::AssetsFolder())) {
        std::fprintf(stderr, "pel: the assets folder %s does not exist (use --assets DIR)\n",
                     Resources::AssetsFolder().c_str());
        return 1;
    }
    if (!o.dataDir.empty()) Application::SetDataDir(o.dataDir);
    Application::SetHeadless(o.headless);
    WebRequest::SetOffline(o.headless);
    const uint64_t seed = o.seed.value_or(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    Random::InitState(seed);

    Engine& engine = Engine::Instance();
    engine.Init({.headless = o.headless});
    std::unique_ptr<WindowSystem> window;
    if (!o.headless) {
        window = WindowSystem::Open({.width = o.width, .height = o.height, .fullscreen = o.fullscreen});
        if (!window) {
            std::fprintf(stderr, "pel: no window could be opened (no display?); run with --headless\n");
            return 1;
        }
    }

    if (!Scene::Current().Load("Scenes/Main")) {
        std::fprintf(stderr, "pel: the first scene \"Scenes/Main\" could not be loaded from %s\n",
                     Resources::AssetsFolder().c_str());
        return 1;
    }
    Startup::Run(StartupMoment::AfterSceneLoad);
    if (o.console) Tavrik::Console::SetEnabled(true);

    int exitCode = 0;
    if (o.autoplay) {
        AutoplayReport report;
        report.seed = seed;
        std::string error;
        if (!RunAutoplay(o.levels, report, error)) {
            std::fprintf(stderr, "pel: autoplay: %s\n", error.c_str());
            exitCode = 1;
        }
        report.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        if (!o.report.empty() && !WriteReport(o.report, report, error)) {
            std::fprintf(stderr, "pel: the report could not be written: %s\n", error.c_str());
            exitCode = 1;
        }
    } else {
        engine.Run(o.frames);
    }
    engine.NotifyQuit();
    Prefs::Save();
    if (!o.screenshot.empty()) {
        if (!SaveOffscreenScreenshot(o.screenshot, o.width, o.height)) {
            std::fprintf(stderr, "pel: the screenshot could not be written to %s\n", o.screenshot.c_str());
            return 1;
        }
        std::printf("pel: screenshot saved to %s\n", o.screenshot.c_str());
    }

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("pel: %lld frames, %.2f game seconds, %.2f wall seconds\n",
                static_cast<long long>(Time::frameCount()), static_cast<double>(Time::time()), wall);
    return exitCode;
}

}  // namespace pel
