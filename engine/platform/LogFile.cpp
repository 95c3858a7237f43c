/*
 * Sends log entries both to a file kept per run and to stderr. Open ends any earlier sink, shifts
 * the old files up by one, starts a fresh one and installs a callback that holds its own reference
 * to the shared state. Each entry then passes through that callback under the state's mutex, and
 * Close detaches the callback before it closes the file under the same mutex.
 */
#include "engine/platform/LogFile.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"

namespace fs = std::filesystem;

namespace engine::LogFile {
namespace {

struct FileSink {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    bool verbose = false;
    // Without --verbose a warning or error reaches stderr once a run; the log file keeps every
    // repetition. Bounded: past kMaxShown texts every line is shown again.
    std::unordered_set<std::string> shown;
};

constexpr size_t kMaxShown = 512;

// Shared with the sink, which may run on any thread while Close runs.
std::shared_ptr<FileSink>& Current() {
    static std::shared_ptr<FileSink> s;
    return s;
}

fs::path RunFile(const fs::path& folder, int age) {
    return folder / (age == 0 ? std::string("pel.log") : fmt::format("pel.{}.log", age));
}

void Rotate(const fs::path& folder, int keep) {
    std::error_code ec;
    fs::remove(RunFile(folder, keep - 1), ec);
    for (int age = keep - 2; age >= 0; --age)
        if (fs::exists(RunFile(folder, age), ec))
            fs::rename(RunFile(folder, age), RunFile(folder, age + 1), ec);
}

}  // namespace

bool Open(const std::string& folder, bool verbose, int keep) {
    Close();
    auto sink = std::make_shared<FileSink>();
    sink->verbose = verbose;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (keep < 1) keep = 1;
    Rotate(folder, keep);
    sink->path = RunFile(folder, 0).string();
    sink->file = std::fopen(sink->path.c_str(), "w");
    if (!sink->file) {
        std::fprintf(stderr, "warning: the log cannot be written to %s: %s\n", sink->path.c_str(),
                     std::error_code(errno, std::generic_category()).message().c_str());
        // Path then reports an empty text, while the sink is still installed below with a null
        // file so that stderr output goes on.
        sink->path.clear();
    } else {
        std::fprintf(sink->file, "%s %s, %s\n", Application::productName().c_str(),
                     Application::version().c_str(),
                     fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(std::time(nullptr))).c_str());
        std::fflush(sink->file);
    }
    Current() = sink;
    Log::SetSink([sink](const LogEntry& e) {
        std::lock_guard lock(sink->mutex);
        const std::string_view prefix = Log::Prefix(e.type);
        if (sink->file) {
            std::fprintf(sink->file, "%.*s%s\n", int(prefix.size()), prefix.data(), e.message.c_str());
            if (!e.stackTrace.empty()) std::fputs(e.stackTrace.c_str(), sink->file);
            std::fflush(sink->file);
        }
        // The size test comes before insert, so the set stops growing at 512 texts.
        const bool show = sink->verbose || (e.type != LogType::Log && (sink->shown.size() >= kMaxShown ||
                                                                       sink->shown.insert(e.message).second));
        if (show) {
            std::fprintf(stderr, "%.*s%s\n", int(prefix.size()), prefix.data(), e.message.c_str());
            if (!e.stackTrace.empty()) std::fputs(e.stackTrace.c_str(), stderr);
        }
    });
    return sink->file != nullptr;
}

std::string Path() {
    auto& s = Current();
    return s ? s->path : std::string();
}

void Close() {
    auto sink = std::move(Current());
    if (!sink) return;
    Log::ResetSink();
    // Waits for a callback still writing on another thread; one that takes the lock later finds a
    // null file and skips it.
    std::lock_guard lock(sink->mutex);
    if (sink->file) std::fclose(sink->file);
    sink->file = nullptr;
}

}  // namespace engine::LogFile
