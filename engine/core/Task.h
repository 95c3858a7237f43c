#pragma once
// Asynchronous tasks with main-thread continuations.
//
//     Task<> LoadThings() {
//         co_await Tasks::Delay(0.1);            // real seconds (the clock source's)
//         int n = co_await CountRemote();        // another task
//         co_return;
//     }
//
// A task starts at once and runs until its first wait. Awaiting a finished task goes on at
// once; a failed task rethrows its exception in whoever awaits it (or in Result()).
// Completions and resumptions happen on the main thread: work done on other threads
// (Tasks::Run) posts its completion back to the frame loop. A Routine may co_await a task
// too; it resumes on the first frame after the task finished.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Engine.h"
#include "engine/core/Routine.h"

namespace engine {

namespace detail {
template <class T>
struct TaskState {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, char, std::optional<T>> value{};
    std::coroutine_handle<> continuation;
    std::vector<std::function<void()>> callbacks;

    void Finish() {
        done = true;
        auto cbs = std::move(callbacks);
        callbacks.clear();
        for (auto& cb : cbs)
            cb();
        if (auto c = std::exchange(continuation, {})) c.resume();
    }
};
}  // namespace detail

template <class T = void>
class Task;

template <class T>
class TaskCompletionSource;

namespace detail {
template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            auto s = h.promise().state;  // keep the state alive past the frame
            h.destroy();
            s->Finish();
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->error = std::current_exception(); }
};
// What awaiting a task does, whatever its result type.
template <class T>
struct TaskAwaiterBase {
    std::shared_ptr<TaskState<T>> s;
    bool await_ready() const noexcept { return !s || s->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        if constexpr (std::is_same_v<P, Routine::promise_type>) {
            // Routines wait through the scheduler so that a stopped routine is never resumed.
            auto state = s;
            h.promise().state->SuspendUntil(h, [state] { return state->done; });
        } else {
            s->continuation = h;
        }
    }
};

// The accessors every task has.
template <class T>
class TaskCommon {
public:
    bool IsValid() const { return static_cast<bool>(state_); }
    bool IsCompleted() const { return !state_ || state_->done; }
    bool IsFaulted() const { return state_ && state_->done && state_->error; }
    std::exception_ptr Exception() const { return state_ ? state_->error : nullptr; }
    // Runs `fn` on the main thread once the task has finished (at once if it has).
    void ContinueWith(std::function<void()> fn) const {
        if (!state_ || state_->done) fn();
        else state_->callbacks.push_back(std::move(fn));
    }

protected:
    TaskCommon() = default;
    explicit TaskCommon(std::shared_ptr<TaskState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<TaskState<T>> state_;
};
}  // namespace detail

template <class T>
class Task : public detail::TaskCommon<T> {
public:
    struct promise_type : detail::TaskPromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        template <class U>
        void return_value(U&& v) {
            this->state->value = std::forward<U>(v);
        }
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : detail::TaskCommon<T>(std::move(s)) {}

    // The result; rethrows the task's failure. Only valid once completed.
    T Result() const {
        PEL_ASSERT(this->state_ && this->state_->done, "Result() of a task that has not completed");
        if (this->state_->error) std::rethrow_exception(this->state_->error);
        return *this->state_->value;
    }

    static Task FromResult(T v) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->value = std::move(v);
        s->done = true;
        return Task(s);
    }
    static Task FromException(const std::exception_ptr& e) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->error = e;
        s->done = true;
        return Task(s);
    }

    struct Awaiter : detail::TaskAwaiterBase<T> {
        T await_resume() const {
            auto& s = this->s;
            if (!s) {
                if constexpr (std::is_void_v<T>) return;
                else return T{};
            }
            if (s->error) std::rethrow_exception(s->error);
            if constexpr (!std::is_void_v<T>) return *s->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{{this->state_}}; }

private:
    template <class U>
    friend class TaskCompletionSource;
};

template <>
class Task<void> : public detail::TaskCommon<void> {
public:
    struct promise_type : detail::TaskPromiseBase<void> {
        Task get_return_object() { return Task(this->state); }
        void return_void() {}
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<void>> s) : detail::TaskCommon<void>(std::move(s)) {}

    void Result() const {
        if (state_ && state_->error) std::rethrow_exception(state_->error);
    }

    static Task Completed() {
        auto s = std::make_shared<detail::TaskState<void>>();
        s->done = true;
        return Task(s);
    }
    static Task FromException(std::exception_ptr e) {
        auto s = std::make_shared<detail::TaskState<void>>();
        s->error = std::move(e);
        s->done = true;
        return Task(s);
    }

    struct Awaiter : detail::TaskAwaiterBase<void> {
        void await_resume() const {
            if (s && s->error) std::rethrow_exception(s->error);
        }
    };
    Awaiter operator co_await() const { return Awaiter{{state_}}; }

private:
    template <class U>
    friend class TaskCompletionSource;
};

// A task completed by hand.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}
    Task<T> GetTask() const { return Task<T>(state_); }
    template <class U = T>
    bool SetResult(U&& v) requires(!std::is_void_v<T>) {
        if (state_->done) return false;
        state_->value = std::forward<U>(v);
        state_->Finish();
        return true;
    }
    bool SetResult() requires(std::is_void_v<T>) {
        if (state_->done) return false;
        state_->Finish();
        return true;
    }
    bool SetException(const std::exception_ptr& e) {
        if (state_->done) return false;
        state_->error = e;
        state_->Finish();
        return true;
    }
    bool IsCompleted() const { return state_->done; }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace Tasks {
// Completes after `seconds` of real time of the clock source (virtual in headless runs).
inline Task<> Delay(double seconds) {
    TaskCompletionSource<> tcs;
    MainThread::After(seconds, [tcs]() mutable { tcs.SetResult(); });
    return tcs.GetTask();
}
// Completes at the next frame.
inline Task<> Yield() {
    TaskCompletionSource<> tcs;
    MainThread::Post([tcs]() mutable { tcs.SetResult(); });
    return tcs.GetTask();
}
// Runs `fn` on a worker thread; the task completes on the main thread.
template <class F>
auto Run(F fn) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    TaskCompletionSource<R> tcs;
    std::thread([tcs, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                MainThread::Post([tcs]() mutable { tcs.SetResult(); });
            } else {
                R r = fn();
                MainThread::Post([tcs, r = std::move(r)]() mutable { tcs.SetResult(std::move(r)); });
            }
        } catch (...) {
            auto e = std::current_exception();
            MainThread::Post([tcs, e]() mutable { tcs.SetException(e); });
        }
    }).detach();
    return tcs.GetTask();
}
// Completes when every task has (failures are not rethrown: inspect the tasks).
inline Task<> WhenAll(const std::vector<Task<>>& tasks) {
    for (const auto& t : tasks) {
        if (!t.IsCompleted()) {
            TaskCompletionSource<> tcs;
            auto remaining = std::make_shared<size_t>(0);
            for (const auto& u : tasks)
                if (!u.IsCompleted()) ++*remaining;
            for (const auto& u : tasks)
                if (!u.IsCompleted())
                    u.ContinueWith([tcs, remaining]() mutable {
                        if (--*remaining == 0) tcs.SetResult();
                    });
            return tcs.GetTask();
        }
    }
    return Task<>::Completed();
}
}  // namespace Tasks

}  // namespace engine
