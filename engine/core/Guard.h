#pragma once
// The one guard around code that may throw where a failure must not travel on: lifecycle
// callbacks, event handlers, posted work and timers, start-up hooks and actions, service
// adapters, request callbacks. What was thrown is logged as one line of kind LogType::Exception,
//     "<context>: <what()>"                                         a std::exception
//     "<context>: an exception that is not a std::exception"       anything else
// and the caller goes on.
//
//     Guard("event handler", [&] { handler(value); });
//     Guard([&] { return "Http: completion of " + url; }, [&] { onCompleted(status); });
//
// The context is a text, or a callable that makes one: that is only called when something was
// thrown, so a guard on a per-frame path costs nothing (no text is built) while nothing throws.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

class Component;

// Logs the exception being handled. Only inside a catch block: for code that cannot be wrapped
// in a callable (a `co_await` inside a coroutine), `catch (...) { LogCaughtException(...); }`.
void LogCaughtException(std::string_view context);

// Runs `f`; whatever it throws is logged under `context` and swallowed. True when `f` returned.
template <class Context, class F>
bool Guard(Context&& context, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        if constexpr (std::is_invocable_v<Context&>) LogCaughtException(context());
        else LogCaughtException(std::string_view(context));
        return false;
    }
}

// The context of a component's callback: "Update of Pel.Rider on \"Player\"".
std::string CallbackContext(const Component& component, const char* callback);

// Runs a callback of a component (`what` names it: "Awake", "Update", a message's name).
template <class F>
bool GuardCallback(const Component& component, const char* what, F&& f) {
    return Guard([&] { return CallbackContext(component, what); }, std::forward<F>(f));
}

}  // namespace engine
