/*
 * Turns each logged line into a LogEntry, gives it to a capture or the sink, and then to the
 * listeners. One shared State holds the listeners, the sink and the queue. Write holds the mutex
 * only to copy them and calls out after releasing it, so a listener may itself log or add and
 * remove listeners. Lines from other threads wait in the queue until DispatchPending hands them to
 * the main-thread listeners.
 */
#include "engine/core/Log.h"

#include <execinfo.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::Log {
namespace {

struct ListenerSlot {
    int id;
    Listener fn;
};

struct State {
    std::mutex mutex;
    std::vector<ListenerSlot> mainListeners;
    std::vector<ListenerSlot> threadedListeners;
    std::vector<LogEntry> pending;  // logged off the main thread, waiting for DispatchPending
    Sink sink;
    int nextId = 1;
    std::array<std::atomic<bool>, 5> stackTraces{};
    // Until SetMainThread is called, the thread that first reaches this state counts as the main
    // one.
    std::thread::id mainThread = std::this_thread::get_id();
    Capture* capture = nullptr;  // main thread only
};

State& S() {
    static State s;
    return s;
}

void DefaultSink(const LogEntry& e) {
    const std::string_view prefix = Prefix(e.type);
    std::fprintf(stderr, "%.*s%s\n", int(prefix.size()), prefix.data(), e.message.c_str());
    if (!e.stackTrace.empty()) std::fprintf(stderr, "%s", e.stackTrace.c_str());
}

std::string StackTrace() {
    void* frames[32];
    int n = backtrace(frames, 32);
    char** names = backtrace_symbols(frames, n);
    std::string out;
    // Skips the two innermost frames, normally this function and Write.
    for (int i = 2; i < n && names; ++i) {
        out += "  at ";
        out += names[i];
        out += '\n';
    }
    // backtrace_symbols returns one allocated block, so the strings in it are not freed one by
    // one.
    std::free(names);
    return out;
}

void CallEach(const std::vector<ListenerSlot>& copy, const LogEntry& e) {
    for (auto& l : copy) {
        try {
            l.fn(e);
        } catch (...) {
            // A failing listener must not take the log down with it.
        }
    }
}

}  // namespace

std::string_view Prefix(LogType t) {
    switch (t) {
        case LogType::Warning:
            return "warning: ";
        case LogType::Error:
            return "error: ";
        case LogType::Exception:
            return "exception: ";
        case LogType::Assert:
            return "assert: ";
        default:
            return "";
    }
}

void SetMainThread() { S().mainThread = std::this_thread::get_id(); }
bool IsMainThread() { return std::this_thread::get_id() == S().mainThread; }

void Write(LogType type, std::string_view message) {
    State& s = S();
    LogEntry e{type, std::string(message), {}};
    if (s.stackTraces[static_cast<int>(type)].load()) e.stackTrace = StackTrace();

    const bool main = IsMainThread();
    std::vector<ListenerSlot> threaded;
    std::vector<ListenerSlot> mainCopy;
    Sink sink;
    {
        // A line from another thread is queued only if a main-thread listener exists now; one
        // added later does not get it.
        std::lock_guard lock(s.mutex);
        threaded = s.threadedListeners;
        if (main) mainCopy = s.mainListeners;
        else if (!s.mainListeners.empty()) s.pending.push_back(e);
        sink = s.sink;
    }
    // Only main-thread lines go to the capture; those of other threads still reach the sink.
    // Listeners run in either case.
    if (main && s.capture) s.capture->entries_.push_back(e);
    else if (sink) sink(e);
    else DefaultSink(e);
    CallEach(threaded, e);
    if (main) CallEach(mainCopy, e);
}

std::string Printable(std::string_view text) {
    std::string out(text);
    // The cast keeps bytes from 0x80 up, and so UTF-8 text, from comparing as negative where char
    // is signed. "a\nb" becomes "a?b".
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

void Exception(const std::exception& e, std::string_view context) {
    if (context.empty()) Write(LogType::Exception, e.what());
    else Write(LogType::Exception, fmt::format("{}: {}", context, e.what()));
}

int AddListener(Listener listener) {
    std::lock_guard lock(S().mutex);
    // Both lists draw from one counter, so an id names a single listener and RemoveListener can
    // search both.
    int id = S().nextId++;
    S().mainListeners.push_back({id, std::move(listener)});
    return id;
}

int AddThreadedListener(Listener listener) {
    std::lock_guard lock(S().mutex);
    int id = S().nextId++;
    S().threadedListeners.push_back({id, std::move(listener)});
    return id;
}

void RemoveListener(int id) {
    std::lock_guard lock(S().mutex);
    std::erase_if(S().mainListeners, [id](auto& l) { return l.id == id; });
    std::erase_if(S().threadedListeners, [id](auto& l) { return l.id == id; });
}

void DispatchPending() {
    State& s = S();
    std::vector<LogEntry> pending;
    std::vector<ListenerSlot> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.pending.empty()) return;
        // The swap empties the queue under the lock; lines that other threads log during delivery
        // wait for the next call.
        pending.swap(s.pending);
        listeners = s.mainListeners;
    }
    for (auto& e : pending)
        CallEach(listeners, e);
}

void SetStackTraceEnabled(LogType type, bool enabled) { S().stackTraces[static_cast<int>(type)] = enabled; }
bool IsStackTraceEnabled(LogType type) { return S().stackTraces[static_cast<int>(type)].load(); }

void SetSink(Sink sink) {
    std::lock_guard lock(S().mutex);
    S().sink = std::move(sink);
}
// With an empty sink, Write falls back to DefaultSink.
void ResetSink() { SetSink({}); }

// Captures nest: the newest one receives the lines. They must end in reverse order of creation,
// because each destructor puts back the capture it found.
Capture::Capture() : previous_(S().capture) { S().capture = this; }
Capture::~Capture() { S().capture = previous_; }

bool Capture::Contains(std::string_view text) const {
    for (auto& e : entries_)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

int Capture::Count(LogType type) const {
    int n = 0;
    for (auto& e : entries_)
        n += e.type == type;
    return n;
}

}  // namespace engine::Log
