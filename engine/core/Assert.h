#pragma once
// Two tiers of checks, for the two kinds of wrong call.
//
// PEL_ASSERT(cond, message): a contract of an engine API that the caller broke — a null or
// destroyed `Ref` dereferenced, an index that must be valid, a task's result read before it
// completed. That is a bug in the calling code, never outside input, and there is no sound way
// on: a violation calls the assert handler with the condition's text, the message, file and
// line. The default handler writes one line ("assert: engine/core/Ref.h:87: ...") to stderr and
// to the log (LogType::Assert), then aborts. Tests replace the handler (SetAssertHandler) to see
// a violation reported.
//
// Assertions are on unless NDEBUG is defined: on in the Debug presets (test, debug, tsan),
// compiled out in the Release ones (play, bench), where the condition is not even evaluated and
// the code after it runs as if the check were not there. So an assertion only states what may
// not happen; anything that can happen in a correct program (files, downloads, typed commands,
// a lookup that finds nothing) is handled by the code, not asserted. Build with
// -DPEL_ASSERTS=1 (or 0) to switch them on (or off) whatever the build type.
//
// PEL_CHECK_OR_RETURN(cond, value, format, args...): the recoverable tier, in every build. When
// `cond` is false, logs an error (a fmt format and its arguments) and returns `value` from the
// calling function: for misuse the engine shrugs off (a child index out of range reads null,
// re-parenting under a descendant is refused). PEL_CHECK_OR_RETURN_VOID for void functions.

#include "engine/core/Log.h"

#ifndef PEL_ASSERTS
#ifdef NDEBUG
#define PEL_ASSERTS 0
#else
#define PEL_ASSERTS 1
#endif
#endif

namespace engine {

struct AssertFailure {
    const char* condition;  // the asserted expression, as written
    const char* message;
    const char* file;
    int line;
};

// Called on every violated assertion. A handler that returns lets the caller go on past the
// check (only tests do that, and then only where going on is harmless).
using AssertHandler = void (*)(const AssertFailure&);

// Replaces the handler (null restores the default); returns the one it replaces.
AssertHandler SetAssertHandler(AssertHandler handler);
// The default: logs the failure with file and line, then aborts.
void DefaultAssertHandler(const AssertFailure& failure);

namespace detail {
void AssertFailed(const char* condition, const char* message, const char* file, int line);
}  // namespace detail

}  // namespace engine

#if PEL_ASSERTS
#define PEL_ASSERT(cond, message)                                               \
    do {                                                                        \
        if (!(cond)) [[unlikely]]                                               \
            ::engine::detail::AssertFailed(#cond, message, __FILE__, __LINE__); \
    } while (0)
#else
// Not evaluated (sizeof), but still compiled: what it names stays used.
#define PEL_ASSERT(cond, message)           \
    do {                                    \
        static_cast<void>(sizeof(!(cond))); \
    } while (0)
#endif

#define PEL_CHECK_OR_RETURN(cond, value, ...)   \
    do {                                        \
        if (!(cond)) [[unlikely]] {             \
            ::engine::Log::Errorf(__VA_ARGS__); \
            return value;                       \
        }                                       \
    } while (0)

#define PEL_CHECK_OR_RETURN_VOID(cond, ...)     \
    do {                                        \
        if (!(cond)) [[unlikely]] {             \
            ::engine::Log::Errorf(__VA_ARGS__); \
            return;                             \
        }                                       \
    } while (0)
