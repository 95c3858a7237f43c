/*
 * Drives the program frame by frame: it reads the clock, derives the game times, and takes the
 * scene, its routines and the registered systems through fixed phases. One file-wide time state is
 * written by RunFrame and read through the Time functions. Posted callbacks and timers may be
 * queued from other threads, and run in the Posted phase of a frame. Start-up hooks register
 * themselves in a list and run once when their moment comes. Init picks the clock and must come
 * before frames that need real time, as the constructor installs a virtual one.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace engine {

// ---------------------------------------------------------------------------------------
// Clocks

namespace {
struct TimeState {
    float deltaTime = 0, unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    // Running totals are doubles, because a float would lose small frame steps after hours of
    // play; the getters narrow them.
    double time = 0, fixedTime = 0, unscaledTime = 0, unpausedTime = 0;
    int64_t frameCount = 0;
    float timeScale = 1;
    int targetFrameRate = -1;
    bool inFixed = false;
    float maximumDeltaTime = 1.0f / 3.0f;
    double accumulator = 0;
    double lastReal = 0;
    float frameDelta = 0;  // scaled delta of the frame (deltaTime outside fixed steps)
};
TimeState T;

int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

namespace Time {
// Inside a fixed step this gives the step length, so the same movement code works in both kinds of
// update.
float deltaTime() { return T.inFixed ? T.fixedDeltaTime : T.deltaTime; }
float unscaledDeltaTime() { return T.unscaledDeltaTime; }
float fixedDeltaTime() { return T.fixedDeltaTime; }
void SetFixedDeltaTime(float s) {
    // Written as a negation so that NaN is refused too. A step of 0 would keep the loop in
    // RunFrame from ever using up its accumulator.
    if (!(s > 0)) {
        Log::Warningf("Time: fixed step {} ignored; it must be above 0", s);
        return;
    }
    T.fixedDeltaTime = s;
}
float time() { return static_cast<float>(T.inFixed ? T.fixedTime : T.time); }
float fixedTime() { return static_cast<float>(T.fixedTime); }
float unscaledTime() { return static_cast<float>(T.unscaledTime); }
float unpausedTime() { return static_cast<float>(T.unpausedTime); }
// Asks the clock at the time of the call, unlike the other times, which are set by RunFrame.
double realtimeSinceStartup() { return Engine::Instance().clock().Now(); }
int64_t frameCount() { return T.frameCount; }
float timeScale() { return T.timeScale; }
// Negative values and NaN become 0, which stops game time and the fixed steps.
void SetTimeScale(float s) { T.timeScale = s > 0 ? s : 0; }
int targetFrameRate() { return T.targetFrameRate; }
void SetTargetFrameRate(int fps) { T.targetFrameRate = fps; }
bool inFixedTimeStep() { return T.inFixed; }
float maximumDeltaTime() { return T.maximumDeltaTime; }
void SetMaximumDeltaTime(float s) { T.maximumDeltaTime = s; }
}  // namespace Time

RealClock::RealClock() : start_(SteadyNanos()) {}
double RealClock::Now() { return (SteadyNanos() - start_) * 1e-9; }
void RealClock::WaitUntil(double seconds) {
    double now = Now();
    // Returns at once when the moment has passed, so a late frame is not delayed further.
    if (seconds > now) std::this_thread::sleep_for(std::chrono::duration<double>(seconds - now));
}

// ---------------------------------------------------------------------------------------
// Main-thread posts and timers

namespace MainThread {
namespace {
struct Timer {
    double due;
    // Order of creation, which decides between timers due at the same instant.
    uint64_t seq;
    std::function<void()> fn;
};
struct Posts {
    std::mutex mutex;
    // Post fills queue under the mutex; running is the batch that RunPending has taken out and
    // works through without it.
    std::vector<std::function<void()>> queue, running;
    std::vector<Timer> timers;
    uint64_t seq = 0;
};
Posts& P() {
    // Never deleted, so a post made while statics are being destroyed still finds it.
    static auto* p = new Posts();
    return *p;
}
}  // namespace

void Post(std::function<void()> fn) {
    std::lock_guard lock(P().mutex);
    P().queue.push_back(std::move(fn));
}

void After(double realSeconds, std::function<void()> fn) {
    double due = Engine::Instance().clock().Now() + realSeconds;
    std::lock_guard lock(P().mutex);
    P().timers.push_back({due, P().seq++, std::move(fn)});
}

void RunPending() {
    Posts& p = P();
    {
        std::lock_guard lock(p.mutex);
        // Callbacks run after the lock is released, so they may call Post without a deadlock. What
        // they post lands in queue and waits for the next RunPending.
        p.running.swap(p.queue);
    }
    for (auto& fn : p.running)
        Guard("main-thread callback", fn);
    p.running.clear();
    std::vector<Timer> due;
    {
        std::lock_guard lock(p.mutex);
        if (p.timers.empty()) return;
        // Read after the posted callbacks have run, so a timer they set with no delay can still
        // fire in this call.
        double now = Engine::Instance().clock().Now();
        auto it =
            std::partition(p.timers.begin(), p.timers.end(), [now](const Timer& t) { return t.due > now; });
        // Takes out the due timers and leaves the rest. With timers at 1.0, 3.0 and 2.0 and a
        // clock at 2.5, 3.0 stays while 1.0 and 2.0 are taken. Partition does not keep order,
        // hence the sort below.
        due.assign(std::make_move_iterator(it), std::make_move_iterator(p.timers.end()));
        p.timers.erase(it, p.timers.end());
    }
    std::sort(due.begin(), due.end(),
              [](auto& a, auto& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& t : due)
        Guard("main-thread timer", t.fn);
}

size_t PendingCount() {
    std::lock_guard lock(P().mutex);
    return P().queue.size() + P().timers.size();
}
}  // namespace MainThread

// ---------------------------------------------------------------------------------------
// Start-up hooks

namespace Startup {
namespace {
struct Hook {
    StartupMoment moment;
    const char* name;
    void (*fn)();
    bool ran = false;
};
std::vector<Hook>& Hooks() {
    // Built on first use, so hooks can register during static initialisation whichever source file
    // comes first.
    static auto* h = new std::vector<Hook>();
    return *h;
}
}  // namespace
bool Register(StartupMoment moment, const char* name, void (*fn)()) {
    Hooks().push_back({moment, name, fn});
    return true;
}
void Run(StartupMoment moment) {
    // Goes by index and reads the size afresh, since a hook may register others; one added for
    // this moment runs in the same pass.
    for (size_t i = 0; i < Hooks().size(); ++i) {
        Hook& h = Hooks()[i];
        if (h.moment != moment || h.ran) continue;
        // Marked before the call, so a hook that calls Run again for its moment is not entered
        // twice.
        h.ran = true;
        const char* name = h.name;  // the list may grow while the hook runs
        Guard([name] { return std::string("start-up hook ") + name; }, h.fn);
    }
}
std::vector<std::string> Names(StartupMoment moment) {
    std::vector<std::string> out;
    for (auto& h : Hooks())
        if (h.moment == moment) out.emplace_back(h.name);
    return out;
}
}  // namespace Startup

// ---------------------------------------------------------------------------------------
// Engine

Engine& Engine::Instance() {
    static auto* e = new Engine();
    return *e;
}

Engine::Engine() {
    // Gives clock_ a value before Init, so Time and MainThread calls made earlier have a clock to
    // read.
    auto vc = std::make_unique<VirtualClock>(options_.frameSeconds);
    virtualClock_ = vc.get();
    clock_ = std::move(vc);
}

void Engine::Init(const EngineOptions& options) {
    options_ = options;
    if (auto source = clockSource_ ? clockSource_(options) : nullptr) {
        // Null when the supplied clock is of another kind; RunFrame then reads it but does not
        // advance it. clock_ is the owner, and virtualClock_ just points into it.
        virtualClock_ = dynamic_cast<VirtualClock*>(source.get());
        clock_ = std::move(source);
    } else if (options.headless) {
        auto vc = std::make_unique<VirtualClock>(options.frameSeconds);
        virtualClock_ = vc.get();
        clock_ = std::move(vc);
    } else {
        virtualClock_ = nullptr;
        clock_ = std::make_unique<RealClock>();
    }
    Log::SetMainThread();
    // Must follow the choice of clock, because it reads the starting time from it.
    ResetTime();
}

// Puts the times back to zero and keeps only the fixed step; time scale, frame rate target and
// maximum delta return to their defaults. Taking lastReal from the clock keeps time before the
// reset out of the first frame's delta.
void Engine::ResetTime() {
    float fixed = T.fixedDeltaTime;
    T = TimeState{};
    T.fixedDeltaTime = fixed;
    T.lastReal = clock_->Now();
    quitRequested_ = false;
    quitNotified_ = false;
}

void Engine::AddSystem(EngineSystem* s) {
    if (std::find(systems_.begin(), systems_.end(), s) != systems_.end()) return;
    systems_.push_back(s);
    // Stable, so systems of equal Order run in the order they were added. The list does not own
    // them.
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](auto* a, auto* b) { return a->Order() < b->Order(); });
}
void Engine::RemoveSystem(EngineSystem* s) { std::erase(systems_, s); }

// Phases run back to back, so each one's end is the next one's start: one clock read a phase.
template <class F>
void Engine::Phase(FramePhase p, F&& f) {
    f();
    if (clock_->IsVirtual() && !profiling_) return;
    // A virtual clock is advanced once at the top of the frame and cannot measure a phase, so the
    // steady clock is used. phaseStart_ is set from the same source in RunFrame.
    double end = clock_->IsVirtual() ? SteadyNanos() * 1e-9 : clock_->Now();
    profile_.seconds[static_cast<int>(p)] = end - phaseStart_;
    phaseStart_ = end;
}

void Engine::RunFrame() {
    Scene& scene = Scene::Current();
    // Advance the clocks.
    if (virtualClock_) virtualClock_->Advance();
    // Read once per frame; the wait at the end counts from here. At 60 frames a second, a frame
    // with 10 ms of work waits about 6.7 ms.
    double now = clock_->Now();
    double realDelta = now - T.lastReal;
    T.lastReal = now;
    if (realDelta < 0) realDelta = 0;
    T.frameCount++;
    T.unscaledDeltaTime = static_cast<float>(realDelta);
    // Limits how much game time one slow frame may add. A 0.5 s stall at scale 1 gives a deltaTime
    // of 0.333 and 16 fixed steps of 0.02, leaving about 0.013 for later. unscaledDeltaTime still
    // reports 0.5.
    double clamped = std::min<double>(realDelta, T.maximumDeltaTime);
    T.unscaledTime += realDelta;
    if (T.timeScale > 0) T.unpausedTime += realDelta;
    T.deltaTime = static_cast<float>(clamped * T.timeScale);
    T.accumulator += T.deltaTime;
    // Stored in T.time only after the fixed steps, so the Poll and Posted phases still see the
    // previous frame's time.
    double frameEndTime = T.time + T.deltaTime;
    if (!clock_->IsVirtual()) phaseStart_ = now;
    else if (profiling_) phaseStart_ = SteadyNanos() * 1e-9;

    Phase(FramePhase::Poll, [&] {
        Log::DispatchPending();
        for (auto* s : systems_)
            s->PollEvents();
    });
    Phase(FramePhase::Posted, [&] { MainThread::RunPending(); });
    Phase(FramePhase::Fixed, [&] {
        profile_.fixedSteps = 0;
        // A step of fixedDeltaTime game seconds runs while the accumulator holds one.
        while (T.timeScale > 0 && T.accumulator >= T.fixedDeltaTime - 1e-7) {
            float step = T.fixedDeltaTime;
            // What remains below one step carries over to the next frame. The 1e-7 in the loop
            // test keeps rounding error from putting off a step that is due.
            T.accumulator -= step;
            // While set, Time::time and Time::deltaTime report fixed-step values; it is cleared
            // after each step, before Update.
            T.inFixed = true;
            T.fixedTime += step;
            scene.RunStarts();
            scene.RunFixedUpdate();
            for (auto* s : systems_)
                s->FixedStep(step);
            T.inFixed = false;
            ++profile_.fixedSteps;
        }
    });
    T.time = frameEndTime;
    Phase(FramePhase::Update, [&] {
        for (auto* s : systems_)
            s->PreUpdate();
        scene.RunStarts();
        scene.RunUpdate();
    });
    Phase(FramePhase::Routines, [&] { scene.routines().ResumeFrameAndTimeWaits(); });
    Phase(FramePhase::LateUpdate, [&] { scene.RunLateUpdate(); });
    Phase(FramePhase::Draw, [&] {
        for (auto* s : systems_)
            s->Draw();
    });
    Phase(FramePhase::EndOfFrame, [&] {
        // Runs before the systems' EndFrame, so a sound started by such a routine is already known
        // when AudioSystem ends the frame.
        scene.routines().ResumeEndOfFrame();
        for (auto* s : systems_)
            s->EndFrame();
    });
    // Comes last, so objects destroyed during the frame are released after the other phases are
    // through.
    Phase(FramePhase::Release, [&] {
        scene.RunDelayedDestroys(static_cast<float>(T.time));
        scene.ReleaseDestroyed();
    });
    // Frame pacing in a window.
    if (!clock_->IsVirtual() && T.targetFrameRate > 0) clock_->WaitUntil(now + 1.0 / T.targetFrameRate);
}

// Zero or a negative count runs until quit is requested. The request is checked between frames, so
// the current frame is completed.
void Engine::Run(int64_t frames) {
    for (int64_t i = 0; (frames <= 0 || i < frames) && !quitRequested_; ++i)
        RunFrame();
}

void Engine::NotifyPause(bool paused) { Scene::Current().BroadcastPause(paused); }
void Engine::NotifyFocus(bool focused) { Scene::Current().BroadcastFocus(focused); }
void Engine::NotifyQuit() {
    if (quitNotified_) return;
    // Set before the broadcast, so a listener that calls NotifyQuit again does not repeat it.
    // ResetTime clears it.
    quitNotified_ = true;
    Scene::Current().BroadcastQuit();
}

}  // namespace engine
