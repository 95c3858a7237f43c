/*
 * Sets up one headless engine for the whole process and aborts the run when a check fails. The
 * first Init makes a unique temporary folder, points the engine's data at it, then starts the
 * engine and opens the preferences there. The folder's path is kept in one function-local string,
 * empty until Init fills it, which DataDir hands out and the exit handler reads.
 */
#include "fuzz/FuzzCommon.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/prefs/Prefs.h"
#include "engine/web/WebRequest.h"

namespace pel_fuzz {

namespace {
std::string& Dir() {
    static std::string dir;
    return dir;
}
// Only the folder: the engine's own state may already be gone at exit.
void RemoveDir() {
    // With an error_code a file system failure is reported, not thrown; an exception leaving an
    // exit handler would call std::terminate.
    std::error_code ec;
    if (!Dir().empty()) std::filesystem::remove_all(Dir(), ec);
}
}  // namespace

void Init() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Log::SetSink([](const engine::LogEntry&) {});
    // In memory where there is a memory file system: saves flush every file to the disk.
    char pattern[] = "/dev/shm/pel_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::snprintf(pattern, sizeof pattern, "/tmp/pel_fuzzXXXXXX");
    // The second character tells which pattern the buffer holds: 'd' of /dev/shm means the folder
    // exists already, 't' of /tmp means it must still be made.
    if (pattern[1] == 't' && !mkdtemp(pattern)) {
        std::perror("pel_fuzz: mkdtemp");
        std::abort();
    }
    Dir() = pattern;
    std::atexit(RemoveDir);
    engine::Application::SetDataDir(Dir());
    engine::Application::SetHeadless(true);
    engine::WebRequest::SetOffline(false);
    engine::Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
    engine::Engine::Instance().Init({.headless = true});
    engine::Prefs::Open(engine::Files::Combine(engine::Application::persistentDataPath(), "prefs.sqlite"));
}

const std::string& DataDir() { return Dir(); }

void Violated(const char* what, std::string_view detail) {
    std::fprintf(stderr, "pel_fuzz: oracle violated: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void ResetScene() { engine::Scene::Current().Reset(); }

}  // namespace pel_fuzz
