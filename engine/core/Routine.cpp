/*
 * Runs coroutines for components: Start resumes a new one up to its first wait, then files its
 * state in one of two wait lists. A wait records the suspended frame as leaf_, so resuming goes
 * straight to the innermost routine, and a child that ends hands control back to its parent. The
 * frame loop's two entry points walk a list and resume what is due. The scheduler owns the states:
 * Stop only flags a listed one, and a later pass or StopAll frees it.
 */
#include "engine/core/Routine.h"

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace engine {

double RoutineGameClock() { return Time::time(); }
double RoutineRealClock() { return Time::unscaledTime(); }
double RoutineUnpausedClock() { return Time::unpausedTime(); }

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        // Inside the awaiter's own call the parent goes on when that call returns false.
        if (p.insideAwait) return std::noop_coroutine();
        // The child waited at least once, so its parent is still suspended in co_await and is
        // resumed directly from here.
        return p.continuation;
    }
    // A top-level routine ended.
    if (p.state) p.state->finished_ = true;
    return std::noop_coroutine();
}

// Called inside the handler of what the routine threw.
void Routine::promise_type::unhandled_exception() { LogCaughtException("routine"); }

void RoutineState::Suspend(std::coroutine_handle<> leaf, WaitKind kind, double until) {
    leaf_ = leaf;
    wait_ = kind;
    until_ = until;
    suspendFrame_ = Time::frameCount();
}

RoutineScheduler::RoutineScheduler() {
    frame_.reserve(256);
    endOfFrame_.reserve(64);
    scratch_.reserve(256);
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

// Returns null for an invalid routine and for one that ended or stopped itself before its first
// wait.
RoutineState* RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.IsValid()) return nullptr;
    auto* s = new RoutineState();
    s->owner_ = owner;
    s->root_ = routine.Release();
    // Set before the first resume: the waits reach the state through their promise.
    s->root_.promise().state = s;
    s->leaf_ = s->root_;
    s->wait_ = WaitKind::None;
    Resume(s);
    if (s->finished_) {
        Free(s);
        return nullptr;
    }
    Enqueue(s);
    return s;
}

void RoutineScheduler::Resume(RoutineState* s) {
    s->running_ = true;
    s->wait_ = WaitKind::None;
    // Dropped before resuming, as the routine may set a new condition while it runs.
    s->condition_ = nullptr;
    std::coroutine_handle<> h = s->leaf_;
    h.resume();
    s->running_ = false;
    if (s->root_.done()) s->finished_ = true;
}

void RoutineScheduler::Enqueue(RoutineState* s) {
    if (s->finished_ || s->listed_) return;
    if (s->wait_ == WaitKind::EndOfFrame) endOfFrame_.push_back(s);
    else frame_.push_back(s);
    s->listed_ = true;
}

void RoutineScheduler::Stop(RoutineState* s) {
    if (!s || s->finished_) return;
    s->finished_ = true;
    if (s->running_) return;  // stopped from inside itself: freed once it suspends
    // A listed state is left for the pass over its list, which would otherwise meet a dangling
    // pointer.
    if (!s->listed_) Free(s);
}

void RoutineScheduler::Free(RoutineState* s) {
    if (Component* c = s->owner_.Get()) std::erase(c->routines_, s);
    // Also destroys the frames of awaited children whose Routine objects live in the frame that
    // awaits them.
    if (s->root_) s->root_.destroy();
    s->root_ = {};
    s->leaf_ = {};
    s->condition_ = nullptr;
    delete s;
}

void RoutineScheduler::ResumeList(std::vector<RoutineState*>& list, std::vector<RoutineState*>& scratch,
                                  bool frameWaits) {
    if (list.empty()) return;
    scratch.swap(list);  // routines suspended while this pass runs wait for the next one
    const int64_t frame = Time::frameCount();
    const double game = Time::time();
    const double real = Time::unscaledTime();
    const double unpaused = Time::unpausedTime();
    // Entries not reached yet still have listed_ set, so a routine that stops one of them here
    // only flags it.
    for (size_t i = 0; i < scratch.size(); ++i) {
        RoutineState* s = scratch[i];
        s->listed_ = false;
        if (s->finished_) {
            Free(s);
            continue;
        }
        bool ready = s->suspendFrame_ < frame;
        if (ready && frameWaits) {
            switch (s->wait_) {
                case WaitKind::GameSeconds:
                    // WaitSeconds(0.5) begun at 2.0 sets until_ to 2.5; with passes at 2.4 and 2.6
                    // it resumes at 2.6.
                    ready = game >= s->until_;
                    break;
                case WaitKind::RealSeconds:
                    ready = real >= s->until_;
                    break;
                case WaitKind::UnpausedSeconds:
                    ready = unpaused >= s->until_;
                    break;
                case WaitKind::Condition:
                    ready = !s->condition_ || s->condition_();
                    break;
                default:
                    break;
            }
        }
        if (s->finished_) {  // a condition may stop its own routine
            Free(s);
            continue;
        }
        if (!ready) {
            Enqueue(s);
            continue;
        }
        Resume(s);
        if (s->finished_) Free(s);
        else Enqueue(s);
    }
    scratch.clear();
}

void RoutineScheduler::ResumeFrameAndTimeWaits() { ResumeList(frame_, scratch_, true); }

void RoutineScheduler::ResumeEndOfFrame() {
    std::vector<RoutineState*> local;
    local.swap(endScratch_);
    ResumeList(endOfFrame_, local, false);
    local.swap(endScratch_);
}

// Stopped routines count too until a pass frees them.
size_t RoutineScheduler::waitingCount() const { return frame_.size() + endOfFrame_.size(); }

void RoutineScheduler::StopAll() {
    // Copied and emptied first, since destroying a frame runs its locals' destructors, which may
    // call back into the scheduler.
    auto all = frame_;
    all.insert(all.end(), endOfFrame_.begin(), endOfFrame_.end());
    frame_.clear();
    endOfFrame_.clear();
    for (RoutineState* s : all) {
        s->listed_ = false;
        s->finished_ = true;
        Free(s);
    }
}

}  // namespace engine
