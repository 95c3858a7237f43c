/*
 * Turns the command line into options and plays one run of the game, from start-up to the summary
 * line. Parsing fills one options struct, refuses bad combinations with exit code 2 and leaves the
 * balance options to their own check. The run then reads that struct in a fixed order: data folder
 * and log, assets, random seed, engine, window, first scene, since later steps use what earlier
 * ones set up. Frames come from the engine's loop or from the autoplay agent. Guard objects and
 * engine systems added for the run handle pictures and clean-up around those frames.
 */
#include "app/App.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <type_traits>

#include "app/Autoplay.h"
#include "app/LevelMemory.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/platform/LogFile.h"
#include "engine/platform/Signals.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/render/WindowSystem.h"
#include "engine/video/VideoEncoder.h"
#include "engine/web/WebRequest.h"
#include "frame/Loader.h"
#include "services/Profile.h"
#include "toolkit/Console.h"

namespace pel {
namespace {

// Options that belong to a mode: each is refused (exit 2) unless one of the flags that select
// its mode is given too. An option that makes sense in one mode only gets a line here.
struct ModeRule {
    const char* option;
    std::vector<const char*> modes;  // any one of them
};
// Built once, on first use. The names must be spelled as they are registered with the parser,
// because CLI11's count() throws for an option it does not know.
const std::vector<ModeRule>& ModeRules() {
    static const std::vector<ModeRule> rules{
        {"--levels", {"--autoplay", "--balance"}},
        {"--report", {"--autoplay", "--balance", "--balance-merge"}},
        {"--start-level", {"--autoplay"}},
        {"--screenshot-at", {"--screenshot"}},
        {"--record-fps", {"--record"}},
    };
    return rules;
}

// The first rule the parsed command line breaks, as a message ("--levels needs --autoplay").
std::optional<std::string> BrokenModeRule(const CLI::App& cli) {
    // Goes by whether an option was given, not by its value, so an option set to its own default
    // still needs its mode. The table order decides which broken rule is reported.
    for (const ModeRule& rule : ModeRules()) {
        if (cli.count(rule.option) == 0) continue;
        bool inMode = false;
        for (const char* mode : rule.modes)
            inMode = inMode || cli.count(mode) > 0;
        // With --levels alone this reads "--levels needs --autoplay or --balance".
        if (!inMode) return fmt::format("{} needs {}", rule.option, fmt::join(rule.modes, " or "));
    }
    return std::nullopt;
}

// A whole number from lo to hi; the message names the range instead of echoing a huge number.
template <class T>
CLI::Validator WholeNumber(T lo, T hi) {
    // Built once and used three times: in both error messages and as the validator's description.
    const std::string range = fmt::format("a whole number from {} to {}", lo, hi);
    // CLI11 takes an empty string from this function as "accepted" and any other text as the error
    // to show.
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            T value{};
            const char* end = text.data() + text.size();
            auto [ptr, ec] = std::from_chars(text.data(), end, value);
            // "12x" stops at the x and is not whole. Empty text also ends with ptr == end, hence
            // the extra test. A number too big for T still consumes its digits, so it counts as
            // whole and is reported as out of range below.
            const bool whole = !text.empty() && ptr == end;
            // from_chars takes no minus sign for unsigned types, so "-5" is parsed again without
            // it. That way it is reported as a number out of range, not as something that is no
            // number.
            const bool negative = std::is_unsigned_v<T> && text.size() > 1 && text[0] == '-' &&
                                  std::from_chars(text.data() + 1, end, value).ptr == end;
            if (!negative && (!whole || ec == std::errc::invalid_argument))
                return fmt::format("'{}' is not {}", text, range);
            // `negative` and `ec` have to be tested as well as the value: after "-5" the second
            // parse has left 5 in `value`, and after an overflow it is still 0. Either could pass
            // the range test.
            if (negative || ec == std::errc::result_out_of_range || value < lo || value > hi)
                return fmt::format("{} is out of range: use {}", text, range);
            return {};
        },
        range);
}

std::string ProgramName() { return "pel"; }

}  // namespace

// Options that are not given keep the values the caller put in `o`. Other code tells "not given"
// by those defaults, so a new option needs a default that its check would refuse, or an optional.
std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& o) {
    CLI::App cli{"Pel: a road-combat racer. Knock out enough bots to win each level.", ProgramName()};
    cli.set_version_flag("--version", ProgramName() + " " + engine::Application::version());
    const auto frameRange = WholeNumber<int64_t>(0, std::numeric_limits<int64_t>::max());
    const auto countRange = WholeNumber<int>(0, std::numeric_limits<int>::max());

    cli.add_flag("--headless", o.headless,
                 "Run without a window or sound, on a virtual clock (1/60 s a frame)");
    cli.add_option("--frames", o.frames, "Run this many frames, then exit (0: until quit)")
        ->check(frameRange);
    // Stays empty when not given, which makes RunApp seed from the clock. An optional is needed
    // because every uint64_t, 0 included, is a valid seed.
    cli.add_option("--seed", o.seed, "Seed of the random numbers (same seed and input: same game)")
        ->check(WholeNumber<uint64_t>(0, std::numeric_limits<uint64_t>::max()));
    cli.add_option("--data-dir", o.dataDir, "Folder for saved data and cache (default: XDG folders)");
    cli.add_option("--assets", o.assetsDir, "Folder of the game's assets")->check(CLI::ExistingDirectory);
    cli.add_option("--width", o.width, "Window width in pixels")->check(WholeNumber(320, 7680));
    cli.add_option("--height", o.height, "Window height in pixels")->check(WholeNumber(240, 4320));
    cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    cli.add_option("--screenshot", o.screenshot,
                   "Save a PNG of the last frame (or of --screenshot-at's moment) to this file");
    cli.add_flag("--autoplay", o.autoplay, "Let the built-in agent play");
    cli.add_flag("--console", o.console, "Show the in-game debug console (this run only)");
    cli.add_option("--levels", o.levels,
                   "With --autoplay: play this many levels, then exit; with --balance: levels 1 to N")
        ->check(countRange);
    cli.add_option("--report", o.report, "With --autoplay: write what happened as JSON to this file");
    cli.add_flag("--verbose", o.verbose,
                 "Show every log line on stderr too (it always goes to the log file)");
    // The check refuses negative values, so the default of -1 can stand for "no moment asked for".
    cli.add_option("--screenshot-at", o.screenshotAt,
                   "With --screenshot: take the picture at this game time (seconds) of the run")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--start-level", o.startLevel, "With --autoplay: set the profile's level to this first")
        ->check(CLI::Range(1, 1000000));
    AddBalanceOptions(cli, o.balance);
    cli.add_option("--record", o.record, "Headless: record the run as an H.264 MP4 video to this file");
    cli.add_option("--record-fps", o.recordFps, "Pictures a second of --record (default 30)")
        ->check(CLI::Range(1, 60));
    try {
        cli.parse(argc, argv);
        // Thrown inside the try so that a broken mode rule takes the same way out as a parse
        // error: message on stderr, exit code 2.
        if (auto broken = BrokenModeRule(cli)) throw CLI::ValidationError(*broken);
    } catch (const CLI::CallForHelp&) {
        // The help and version exceptions are ParseErrors too, so their handlers must stay ahead
        // of the general one, which would turn them into exit code 2.
        std::printf("%s", cli.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "pel: %s\nRun 'pel --help' for the options.\n", e.what());
        return 2;
    }
    // The mode rules above look at presence; this looks at the value, so an empty file name for
    // --screenshot is refused here.
    if (o.screenshotAt >= 0 && o.screenshot.empty()) {
        std::fprintf(stderr, "pel: --screenshot-at needs --screenshot FILE.png\n");
        return 2;
    }
    if (o.startLevel > 0 && !o.autoplay) {
        std::fprintf(stderr, "pel: --start-level needs --autoplay\n");
        return 2;
    }
    if (!o.record.empty() && !o.headless) {
        std::fprintf(stderr, "pel: --record needs --headless\n");
        return 2;
    }
    // Runs last because it also writes to `o`: a valid --shard is split into its index and count
    // there.
    return CheckBalanceOptions(o);
}

namespace {

// Closes the preference store and the log file on every way out of a run.
struct RunEnd {
    // Has to be spelled out, since declaring the deleted copy constructor takes away the implicit
    // default one.
    RunEnd() = default;
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;
    ~RunEnd() {
        // The log file closes after the store, so it is still open while the preferences close.
        if (engine::Prefs::IsOpen()) engine::Prefs::Close();
        engine::LogFile::Close();
    }
};

// The picture of the current scene: the window's own frame when there is a window (a second,
// offscreen renderer would take over from the window's), else an offscreen one.
bool SavePicture(engine::WindowSystem* window, const AppOptions& o) {
    if (window) return window->renderer().SaveScreenshot(o.screenshot);
    return engine::SaveOffscreenScreenshot(o.screenshot, o.width, o.height);
}

// Takes the picture at the end of the first frame whose game time reaches the moment.
class ScreenshotAtSystem : public engine::EngineSystem {
public:
    // Keeps a reference and a raw pointer, so the options and the window must outlive this system.
    ScreenshotAtSystem(const AppOptions& o, engine::WindowSystem* window) : options_(o), window_(window) {}
    void EndFrame() override {
        // Works once: after the first attempt the state is Saved or Failed, and a failed picture
        // is not tried again on later frames.
        if (state_ != State::Waiting || engine::Time::time() < options_.screenshotAt) return;
        // The offscreen picture sets the screen size to its own: put the game's back, so that
        // taking a picture never changes the run.
        const int w = engine::Screen::width(), h = engine::Screen::height();
        const bool saved = SavePicture(window_, options_);
        engine::Screen::SetSize(w, h);
        // RunApp reads this state after the run to choose its message and exit code.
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

// An engine system for the rest of the run, on every way out of it.
class SystemInRun {
public:
    // The engine is handed a plain pointer, so the system must be declared before its guard.
    // Locals are destroyed in reverse order, and the guard then removes the system while it still
    // exists.
    explicit SystemInRun(engine::EngineSystem* system) : system_(system) {
        engine::Engine::Instance().AddSystem(system_);
    }
    ~SystemInRun() { engine::Engine::Instance().RemoveSystem(system_); }
    // A copy would remove the same system a second time.
    SystemInRun(const SystemInRun&) = delete;
    SystemInRun& operator=(const SystemInRun&) = delete;

private:
    engine::EngineSystem* system_;
};

// The co_await makes this a coroutine, which gives the loader a task to wait for. `level` is a
// by-value parameter, so it lives in the coroutine's own frame across the suspension.
engine::Task<> SetStartLevel(int level) {
    Infrastructure::Profile::SetLevel(level);
    co_await engine::Tasks::Yield();
}

}  // namespace

int RunApp(const AppOptions& o) {
    using namespace engine;
    const auto wallStart = std::chrono::steady_clock::now();
    // Declared ahead of the other run objects so that it is destroyed after them: the log is still
    // open while the window, the recorder and the system guard go away.
    RunEnd runEnd;

    Log::SetMainThread();
    // Must come before the log is opened, because the log's folder is derived from the cache path.
    if (!o.dataDir.empty()) Application::SetDataDir(o.dataDir);
    LogFile::Open(Application::temporaryCachePath() + "/logs", o.verbose);
    Startup::Run(StartupMoment::BeforeSplashScreen);

    if (!o.assetsDir.empty()) Resources::SetAssetsFolder(o.assetsDir);
    Log::Infof("Application: assets from {}", Resources::AssetsFolder());
    // Checked before the engine and the window start, so a wrong folder ends the run with a clear
    // message and nothing to undo but the log.
    if (!std::filesystem::is_directory(Resources::AssetsFolder())) {
        std::fprintf(stderr, "pel: the assets folder %s does not exist (use --assets DIR)\n",
                     Resources::AssetsFolder().c_str());
        return 1;
    }
    Application::SetHeadless(o.headless);
    WebRequest::SetOffline(o.headless);
    // A headless run plays in a picture of the size asked for, as a window of that size would
    // (the camera and the layout follow its shape), not only draws its pictures at that size.
    if (o.headless) Screen::SetSize(o.width, o.height);
    // A clock seed is kept in a variable and goes into the autoplay report, so that a run started
    // without --seed can be repeated.
    const uint64_t seed =
        o.seed.value_or(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    Random::InitState(seed);

    Engine& engine = Engine::Instance();
    engine.Init({.headless = o.headless});
    LevelMemory levelMemory;
    const SystemInRun levelMemoryInRun(&levelMemory);
    QuitSignals::Install();
    // Stays null in a headless run; SavePicture takes that as the sign to draw off screen.
    std::unique_ptr<WindowSystem> window;
    if (!o.headless) {
        if (!WindowSystem::DisplayAvailable()) {
            std::fprintf(stderr,
                         "pel: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                         "run with --headless\n");
            return 1;
        }
        window = WindowSystem::Open({.width = o.width, .height = o.height, .fullscreen = o.fullscreen});
        if (!window) {
            std::fprintf(stderr, "pel: no window could be opened (see %s); run with --headless\n",
                         LogFile::Path().c_str());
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
        Infrastructure::Loader::AddPostloadAction(
            1000, [level] { return SetStartLevel(level); }, "StartLevel");
    }
    std::unique_ptr<ScreenshotAtSystem> screenshotAt;
    if (o.screenshotAt >= 0) {
        screenshotAt = std::make_unique<ScreenshotAtSystem>(o, window.get());
        engine.AddSystem(screenshotAt.get());
    }
    FrameRecorder recorder;
    if (!o.record.empty()) {
        std::string error;
        if (!recorder.Start(o.record, o.width, o.height, o.recordFps, error)) {
            std::fprintf(stderr, "pel: recording %s failed: %s\n", o.record.c_str(), error.c_str());
            return 1;
        }
    }

    int exitCode = 0;
    if (o.autoplay) {
        AutoplayReport report;
        report.seed = seed;
        std::string error;
        // A signal also makes RunAutoplay return false when a level count was set. That is a
        // requested stop, so no error is printed and QuitSignals::ExitCode settles the result.
        if (!RunAutoplay(o.levels, report, error, o.frames) && QuitSignals::Received() == 0) {
            std::fprintf(stderr, "pel: autoplay: %s\n", error.c_str());
            exitCode = 1;
        }
        // Counted from the top of RunApp, so it includes start-up and loading.
        report.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // Written even after a failed autoplay: the levels finished before the failure are still
        // in it.
        if (!o.report.empty() && !WriteReport(o.report, report, error)) {
            std::fprintf(stderr, "pel: the report could not be written: %s\n", error.c_str());
            exitCode = 1;
        }
    } else {
        engine.Run(o.frames);
    }
    // Finished before the engine is told to quit. A failure here sets the exit code but lets the
    // run go on to save the preferences and print its summary.
    if (!o.record.empty()) {
        std::string error;
        if (!recorder.Finish(error)) {
            std::fprintf(stderr, "\npel: recording %s failed: %s\n", o.record.c_str(), error.c_str());
            exitCode = 1;
        }
    }
    // The quit notice goes out before the save, so preferences changed in answer to it are stored
    // too.
    engine.NotifyQuit();
    Prefs::Save();
    if (screenshotAt) {
        engine.RemoveSystem(screenshotAt.get());
        // Still Waiting means the clock never reached the moment, for example --screenshot-at 10
        // in a headless run of 300 frames, which is 5 game seconds.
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
    // After a signal the exit code depends on that signal; otherwise exitCode is passed through.
    return QuitSignals::ExitCode(exitCode);
}

}  // namespace pel
