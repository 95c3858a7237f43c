#include "app/App.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/Autoplay.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/render/WindowSystem.h"
#include "engine/web/WebRequest.h"
#include "frame/Loader.h"
#include "services/Profile.h"
#include "toolkit/Console.h"

namespace pel {

std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"Pel: a road-combat racer. Knock out enough bots to win each level."};
    cli.add_flag("--headless", o.headless, "Run without a window or sound, on a virtual clock (1/60 s a frame)");
    cli.add_option("--frames", o.frames, "Run this many frames, then exit")->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", o.seed, "Seed of the random numbers (same seed and input: same game)");
    cli.add_option("--data-dir", o.dataDir, "Folder for saved data and cache (default: XDG folders)");
    cli.add_option("--assets", o.assetsDir, "Folder of the game's assets")->check(CLI::ExistingDirectory);
    cli.add_option("--width", o.width, "Window width in pixels")->check(CLI::Range(320, 7680));
    cli.add_option("--height", o.height, "Window height in pixels")->check(CLI::Range(240, 4320));
    cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    cli.add_option("--screenshot", o.screenshot, "Save a PNG of the last frame (or of --screenshot-at's moment) to this file");
    cli.add_flag("--autoplay", o.autoplay, "Let the built-in agent play");
    cli.add_flag("--console", o.console, "Show the in-game debug console (this run only)");
    cli.add_option("--levels", o.levels, "With --autoplay: play this many levels, then exit")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--report", o.report, "With --autoplay: write what happened as JSON to this file");
    cli.add_option("--screenshot-at", o.screenshotAt,
                   "With --screenshot: take the picture at this game time (seconds) of the run")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--start-level", o.startLevel, "With --autoplay: set the profile's level to this first")
        ->check(CLI::Range(1, 1000000));
    cli.set_version_flag("--version", "pel " + engine::Application::version());
    AddBalanceOptions(cli, o.balance);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::printf("%s", cli.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "pel: %s\nRun 'pel --help' for the options.\n", e.what());
        return 2;
    }
    if (o.screenshotAt >= 0 && o.screenshot.empty()) {
        std::fprintf(stderr, "pel: --screenshot-at needs --screenshot FILE.png\n");
        return 2;
    }
    if (o.startLevel > 0 && !o.autoplay) {
        std::fprintf(stderr, "pel: --start-level needs --autoplay\n");
        return 2;
    }
    return CheckBalanceOptions(o);
}

namespace {

// The picture of the current scene: the window's own frame when there is a window (a second,
// offscreen renderer would take over from the window's), else an offscreen one.
bool SavePicture(engine::WindowSystem* window, const AppOptions& o) {
    if (window) return window->renderer().SaveScreenshot(o.screenshot);
    return engine::SaveOffscreenScreenshot(o.screenshot, o.width, o.height);
}

// Takes the picture at the end of the first frame whose game time reaches the moment.
class ScreenshotAtSystem : public engine::EngineSystem {
public:
    ScreenshotAtSystem(const AppOptions& o, engine::WindowSystem* window) : options_(o), window_(window) {}
    void EndFrame() override {
        if (state_ != State::Waiting || engine::Time::time() < options_.screenshotAt) return;
        // The offscreen picture sets the screen size to its own: put the game's back, so that
        // taking a picture never changes the run.
        const int w = engine::Screen::width(), h = engine::Screen::height();
        const bool saved = SavePicture(window_, options_);
        engine::Screen::SetSize(w, h);
        state_ = saved ? State::Saved : State::Failed;
        if (saved) {
            std::printf("pel: screenshot at %.2f game seconds saved to %s\n",
                        static_cast<double>(engine::Time::time()), options_.screenshot.c_str());
        }
    }
    enum class State { Waiting, Saved, Failed };
    State state() const { return state_; }

private:
    const AppOptions& options_;
    engine::WindowSystem* window_;
    State state_ = State::Waiting;
};

engine::Task<> SetStartLevel(int level) {
    Infrastructure::Profile::SetLevel(level);
    co_await engine::Tasks::Yield();
}

}  // namespace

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

    if (o.startLevel > 0) {
        // After the profile has loaded and before the main screen resets the level for it.
        const int level = o.startLevel;
        Infrastructure::Loader::AddPostloadAction(1000, [level] { return SetStartLevel(level); }, "StartLevel");
    }
    std::unique_ptr<ScreenshotAtSystem> screenshotAt;
    if (o.screenshotAt >= 0) {
        screenshotAt = std::make_unique<ScreenshotAtSystem>(o, window.get());
        engine.AddSystem(screenshotAt.get());
    }

    int exitCode = 0;
    if (o.autoplay) {
        AutoplayReport report;
        report.seed = seed;
        std::string error;
        if (!RunAutoplay(o.levels, report, error, o.frames)) {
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
    if (screenshotAt) {
        engine.RemoveSystem(screenshotAt.get());
        if (screenshotAt->state() == ScreenshotAtSystem::State::Waiting) {
            std::fprintf(stderr, "pel: the run ended at %.2f game seconds, before --screenshot-at %.2f\n",
                         static_cast<double>(Time::time()), o.screenshotAt);
            exitCode = 1;
        } else if (screenshotAt->state() == ScreenshotAtSystem::State::Failed) {
            std::fprintf(stderr, "pel: the screenshot could not be written to %s\n", o.screenshot.c_str());
            exitCode = 1;
        }
    } else if (!o.screenshot.empty()) {
        if (!SavePicture(window.get(), o)) {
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
