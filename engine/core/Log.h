#pragma once
// The engine's log: one replaceable sink, listeners on the main thread and on any thread,
// and per-kind stack-trace switches. Log lines of a subsystem start with its tag
// ("Physics: ...", "[Profile] ...").

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Log = 0, Warning = 1, Error = 2, Exception = 3, Assert = 4 };

struct LogEntry {
    LogType type = LogType::Log;
    std::string message;
    std::string stackTrace;  // empty unless stack traces are switched on for this kind
};

namespace Log {

using Listener = std::function<void(const LogEntry&)>;

void Write(LogType type, std::string_view message);
inline void Info(std::string_view message) { Write(LogType::Log, message); }
inline void Warning(std::string_view message) { Write(LogType::Warning, message); }
inline void Error(std::string_view message) { Write(LogType::Error, message); }
void Exception(const std::exception& e, std::string_view context = {});
// "warning: ", "error: ", ... before a line of that kind; empty for plain lines.
std::string_view Prefix(LogType type);
// Outside text made safe for one log line: every control character becomes "?".
std::string Printable(std::string_view text);

template <class... A>
void Infof(fmt::format_string<A...> f, A&&... a) {
    Info(fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warningf(fmt::format_string<A...> f, A&&... a) {
    Warning(fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Errorf(fmt::format_string<A...> f, A&&... a) {
    Error(fmt::format(f, std::forward<A>(a)...));
}

// Listeners. Threaded listeners run on the thread that logged, under no lock of the log's;
// main-thread listeners run at once on the main thread, and for lines logged on other
// threads at the start of the next frame (DispatchPending). Returns an id for RemoveListener.
int AddListener(Listener listener);
int AddThreadedListener(Listener listener);
void RemoveListener(int id);

// Delivers lines logged on other threads to the main-thread listeners. Called by the frame loop.
void DispatchPending();

// Stack traces per kind of line (off for all kinds by default).
void SetStackTraceEnabled(LogType type, bool enabled);
bool IsStackTraceEnabled(LogType type);

// The sink writes every line somewhere (stderr by default). Replace it to redirect or silence.
using Sink = std::function<void(const LogEntry&)>;
void SetSink(Sink sink);
void ResetSink();

// Marks the calling thread as the main thread (the thread that runs the frame loop).
void SetMainThread();
bool IsMainThread();

// Captures every line while alive, instead of the sink (tests silence expected errors with it).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<LogEntry>& Entries() const { return entries_; }
    bool Contains(std::string_view text) const;
    int Count(LogType type) const;
    void Clear() { entries_.clear(); }

private:
    friend void Write(LogType, std::string_view);
    std::vector<LogEntry> entries_;
    Capture* previous_ = nullptr;
};

}  // namespace Log
}  // namespace engine
