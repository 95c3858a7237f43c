#include "engine/core/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace engine {

namespace {
std::atomic<AssertHandler> handler{&DefaultAssertHandler};

// The path from the source tree's top folder on ("engine/core/Ref.h"): headers are reached
// through the build tree's include roots (".../layers/<library>/engine/core/Ref.h").
std::string_view SourcePath(std::string_view file) {
    if (size_t layers = file.rfind("/layers/"); layers != std::string_view::npos) {
        size_t library = file.find('/', layers + 8);
        if (library != std::string_view::npos) return file.substr(library + 1);
    }
    size_t best = std::string_view::npos;
    for (std::string_view top : {"/engine/", "/toolkit/", "/frame/", "/services/", "/gameplay/", "/app/",
                                 "/tests/", "/bench/", "/tools/", "/fuzz/"})
        if (size_t at = file.find(top); at < best) best = at;
    return best == std::string_view::npos ? file : file.substr(best + 1);
}
}  // namespace

AssertHandler SetAssertHandler(AssertHandler h) { return handler.exchange(h ? h : &DefaultAssertHandler); }

void DefaultAssertHandler(const AssertFailure& f) {
    const std::string line =
        fmt::format("{}:{}: {} (failed: {})", SourcePath(f.file), f.line, f.message, f.condition);
    // Straight to stderr as well: the log's sink may be a file, or a test's capture.
    std::fprintf(stderr, "assert: %s\n", line.c_str());
    std::fflush(stderr);
    Log::Write(LogType::Assert, line);
    std::abort();
}

namespace detail {
void AssertFailed(const char* condition, const char* message, const char* file, int line) {
    handler.load()(AssertFailure{condition, message, file, line});
}
}  // namespace detail

}  // namespace engine
