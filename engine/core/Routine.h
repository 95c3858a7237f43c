#pragma once
// Routines: C++20 coroutines run by a component, resumed by the frame loop.
//
//     Routine Blink(Transform* t) {
//         for (;;) {
//             co_await WaitSeconds(0.5f);   // game time
//             co_await NextFrame();
//             co_await WaitUntil([&] { return ready; });
//             co_await Other();             // another routine, to its end
//         }
//     }
//     component->StartRoutine(Blink(t));
//
// A routine starts at once and runs to its first wait inside StartRoutine. It stops silently
// when its component's object is destroyed or deactivated (its frame is destroyed: locals
// are released). After every wait, re-read what may have died: hold Refs, not raw pointers.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class Component;
class RoutineScheduler;
class RoutineState;

enum class WaitKind : uint8_t {
    None,
    NextFrame,
    EndOfFrame,
    GameSeconds,
    RealSeconds,
    UnpausedSeconds,
    Condition,
    Child
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;         // the top-level routine this frame runs in
        std::coroutine_handle<> continuation;  // the routine awaiting this one, if any
        bool insideAwait = false;              // true while run from the awaiter's suspend call
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    bool IsValid() const { return static_cast<bool>(h_); }

    // Awaiting a routine runs it to its end.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> parent);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && { return Awaiter{h_}; }
    Awaiter operator co_await() & { return Awaiter{h_}; }

private:
    friend class RoutineState;
    friend class RoutineScheduler;
    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    Handle h_;
};

// One running top-level routine. Reads null (through Ref) once the routine ended or stopped.
class RoutineState : public Tracked {
public:
    bool IsRunning() const { return IsAlive() && !finished_; }
    Component* owner() const { return owner_.Get(); }
    // Engine-internal: suspends the routine's current frame until the condition holds.
    void SuspendUntil(std::coroutine_handle<> leaf, std::function<bool()> condition) {
        condition_ = std::move(condition);
        Suspend(leaf, WaitKind::Condition);
    }

private:
    friend class Routine;
    friend class RoutineScheduler;
    friend class Component;
    friend struct NextFrame;
    friend struct EndOfFrame;
    friend struct WaitSeconds;
    friend struct WaitRealSeconds;
    friend struct WaitUnpausedSeconds;
    friend struct WaitUntil;

    void Suspend(std::coroutine_handle<> leaf, WaitKind kind, double until = 0);

    Ref<Component> owner_;
    Routine::Handle root_;
    std::coroutine_handle<> leaf_;
    WaitKind wait_ = WaitKind::None;
    double until_ = 0;
    int64_t suspendFrame_ = 0;  // a wait never resumes in the frame it began
    std::function<bool()> condition_;
    bool listed_ = false;    // in one of the scheduler's wait lists
    bool running_ = false;   // being resumed right now
    bool finished_ = false;  // ended or stopped; freed by the scheduler
};

// The waits.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().state->Suspend(h, WaitKind::NextFrame);
    }
    void await_resume() const noexcept {}
};
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().state->Suspend(h, WaitKind::EndOfFrame);
    }
    void await_resume() const noexcept {}
};
// Seconds of game (scaled) time: frozen while the time scale is 0.
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};
// Seconds of real (unscaled) time.
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};
// Seconds of unpaused time: unscaled (a slow motion does not stretch them), but they stand
// still while the game is frozen, so that a pause does not use them up.
struct WaitUnpausedSeconds {
    float seconds;
    explicit WaitUnpausedSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h);
    void await_resume() const noexcept {}
};
// Resumes on the first frame (checked after Update) at which the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().state->condition_ = std::move(condition);
        h.promise().state->Suspend(h, WaitKind::Condition);
    }
    void await_resume() const noexcept {}
};
inline WaitUntil WaitWhile(std::function<bool()> c) {
    return WaitUntil([c = std::move(c)] { return !c(); });
}

double RoutineGameClock();  // game seconds (Time::time) as the scheduler sees them
double RoutineRealClock();  // unscaled seconds
double RoutineUnpausedClock();  // unpaused seconds (Time::unpausedTime)

template <class P>
void WaitSeconds::await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->Suspend(h, WaitKind::GameSeconds, RoutineGameClock() + seconds);
}
template <class P>
void WaitRealSeconds::await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->Suspend(h, WaitKind::RealSeconds, RoutineRealClock() + seconds);
}
template <class P>
void WaitUnpausedSeconds::await_suspend(std::coroutine_handle<P> h) {
    h.promise().state->Suspend(h, WaitKind::UnpausedSeconds, RoutineUnpausedClock() + seconds);
}

template <class P>
bool Routine::Awaiter::await_suspend(std::coroutine_handle<P> parent) {
    promise_type& p = child.promise();
    p.state = parent.promise().state;
    p.continuation = parent;
    p.insideAwait = true;
    child.resume();
    p.insideAwait = false;
    // Done already: go on with the parent at once (no symmetric transfer needed).
    return !child.done();
}

// Resumes waiting routines at their points of the frame. Owned by the scene.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineState* Start(Component* owner, Routine routine);
    void Stop(RoutineState* state);
    // Frame points.
    void ResumeFrameAndTimeWaits();  // after Update: next-frame, game/real seconds, conditions
    void ResumeEndOfFrame();         // after drawing
    size_t waitingCount() const;
    void StopAll();

private:
    friend class RoutineState;
    void Enqueue(RoutineState* s);
    void Resume(RoutineState* s);
    void Free(RoutineState* s);
    void ResumeList(std::vector<RoutineState*>& list, std::vector<RoutineState*>& scratch, bool frameWaits);

    std::vector<RoutineState*> frame_, endOfFrame_;
    std::vector<RoutineState*> scratch_, endScratch_;
};

}  // namespace engine
