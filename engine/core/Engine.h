#pragma once
// The frame loop. One frame, in this order (RunFrame):
//   1. poll input and window events                (systems: PollEvents)
//   2. main-thread posts and due timers             (MainThread)
//   3. fixed steps, while the scaled accumulator holds a step:
//        Start of new components · FixedUpdate · physics step and trigger events
//   4. Start of new components · Update
//   5. routines waiting for a frame, a time or a condition
//   6. LateUpdate
//   7. draw                                         (systems: Draw)
//   8. end-of-frame routines
//   9. delayed destruction due · release of destroyed objects
// Each phase is timed into the frame profile.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Time.h"

namespace engine {

// Backends and engine services hook into the loop through this interface.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void PollEvents() {}
    virtual void FixedStep(float /*dt*/) {}  // after FixedUpdate: physics step and its events
    virtual void PreUpdate() {}              // before Update (input state for this frame)
    virtual void Draw() {}
    virtual void EndFrame() {}
    virtual int Order() const { return 0; }  // lower runs first within a phase
};

enum class FramePhase { Poll, Posted, Fixed, Update, Routines, LateUpdate, Draw, EndOfFrame, Release, Count };

struct FrameProfile {
    // Last frame, per phase; measured in a window, and in headless runs while profiling is on
    // (zeros otherwise).
    std::array<double, static_cast<int>(FramePhase::Count)> seconds{};
    int fixedSteps = 0;
};

struct EngineOptions {
    bool headless = true;
    double frameSeconds = 1.0 / 60.0;  // virtual clock step (headless)
};

class Engine {
public:
    static Engine& Instance();

    // Sets the clock source: a virtual clock for headless runs, the real clock otherwise, or
    // what the clock source hook gives (see below).
    void Init(const EngineOptions& options);
    // A source of clocks Init asks first (a recording's clock that keeps every reading, a
    // replay's that gives them back); none, or a null clock from it, keeps the default.
    using ClockSource = std::function<std::unique_ptr<Clock>(const EngineOptions&)>;
    void SetClockSource(ClockSource source) { clockSource_ = std::move(source); }
    bool IsHeadless() const { return options_.headless; }
    Clock& clock() { return *clock_; }
    VirtualClock* virtualClock() { return virtualClock_; }

    void AddSystem(EngineSystem* system);
    void RemoveSystem(EngineSystem* system);

    // Runs one frame (see the order above).
    void RunFrame();
    // Runs frames until `frames` have run (0: until quit is requested).
    void Run(int64_t frames);
    void RequestQuit() { quitRequested_ = true; }
    bool IsQuitRequested() const { return quitRequested_; }

    // Pause/resume (focus loss in a window) and quit notices to every component.
    void NotifyPause(bool paused);
    void NotifyFocus(bool focused);
    void NotifyQuit();

    const FrameProfile& profile() const { return profile_; }
    // Whether headless frames and physics steps time their phases (benchmarks): off by
    // default, as the steady clock read around every phase costs a headless run a few per cent.
    // A window's frames always time theirs on the frame clock, whose readings a recording keeps.
    void SetProfiling(bool on) {
        profiling_ = on;
        if (!on) profile_.seconds.fill(0);
    }
    bool profiling() const { return profiling_; }

    // Resets clocks and counters (tests).
    void ResetTime();

private:
    Engine();
    template <class F>
    void Phase(FramePhase p, F&& f);

    EngineOptions options_;
    ClockSource clockSource_;
    std::unique_ptr<Clock> clock_;
    VirtualClock* virtualClock_ = nullptr;
    std::vector<EngineSystem*> systems_;
    FrameProfile profile_;
    double phaseStart_ = 0;  // clock reading at the start of the running phase
    bool quitRequested_ = false;
    bool quitNotified_ = false;
    bool profiling_ = false;
};

// Work posted from any thread, run on the main thread at the next frame; and timers that
// fire on the main thread after some seconds of real (clock-source) time.
namespace MainThread {
void Post(std::function<void()> fn);
void After(double realSeconds, std::function<void()> fn);
void RunPending();  // called by the frame loop
size_t PendingCount();
}  // namespace MainThread

// Start-up hooks, registered at static initialisation from any translation unit:
//     PEL_STARTUP_HOOK(BeforeSplash, MyService_First) { ... }
enum class StartupMoment { BeforeSplashScreen, AfterSceneLoad };
namespace Startup {
bool Register(StartupMoment moment, const char* name, void (*fn)());
// Runs every hook registered for the moment (each once per process; exceptions logged).
void Run(StartupMoment moment);
std::vector<std::string> Names(StartupMoment moment);
}  // namespace Startup

#define PEL_STARTUP_HOOK(MOMENT, NAME)                                                \
    static void NAME();                                                               \
    [[maybe_unused]] static const bool PEL_CAT(pelStartup_, NAME) =                   \
        ::engine::Startup::Register(::engine::StartupMoment::MOMENT, #NAME, &(NAME)); \
    static void NAME()

}  // namespace engine
