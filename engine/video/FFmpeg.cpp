/*
 * Opens the FFmpeg libraries at run time and collects their functions in one table of pointers.
 * Load does the work once and keeps the outcome, good or bad, in a process-wide Loaded. Functions
 * and ErrorText read that table without checking it, so they come after a Load that returned true.
 */
#include "engine/video/FFmpeg.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>

namespace engine::ffmpeg {

namespace {

// The sonames of the FFmpeg the program was built against (the same major versions).
#define PEL_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr const char* kLibraries[] = {
    PEL_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    PEL_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    PEL_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    PEL_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef PEL_SONAME

struct Loaded {
    Api api;
    // Set last, once every pointer is filled; while it is false, api may be partly null.
    bool ok = false;
    std::string error;
};

Loaded& State() {
    static Loaded loaded;
    return loaded;
}

void LoadOnce(Loaded& l) {
    void* handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        // Loaded for the rest of the process: the decoders' and encoders' threads and callbacks
        // may outlive any one user.
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* why = dlerror();
            l.error = std::string("FFmpeg is not available: ") + (why ? why : kLibraries[i]);
            return;
        }
    }
    // The function list does not say which library holds a name, so the handles are asked in turn.
    auto find = [&](const char* name) -> void* {
        for (void* h : handles)
            if (void* f = dlsym(h, name)) return f;
        return nullptr;
    };
#define PEL_FFMPEG_RESOLVE(name)                                                    \
    l.api.name = reinterpret_cast<decltype(&::name)>(find(#name));                  \
    if (!l.api.name) {                                                              \
        l.error = "FFmpeg is not available: its libraries have no function " #name; \
        return;                                                                     \
    }
    PEL_FFMPEG_FUNCTIONS(PEL_FFMPEG_RESOLVE)
#undef PEL_FFMPEG_RESOLVE
    l.ok = true;
}

}  // namespace

bool Load(std::string& error) {
    // A failed attempt is not repeated either: later calls get the stored error.
    static std::once_flag once;
    Loaded& l = State();
    std::call_once(once, [&l] { LoadOnce(l); });
    if (!l.ok) error = l.error;
    return l.ok;
}

const Api& Functions() { return State().api; }

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Functions().av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace engine::ffmpeg
