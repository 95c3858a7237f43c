#pragma once
// The `pel` program: command line, start-up sequence and the run itself, kept apart from
// main() so tests can drive it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Balance.h"

namespace pel {

struct AppOptions {
    bool headless = false;
    int64_t frames = 0;  // 0: until quit
    std::optional<uint64_t> seed;
    std::string dataDir;
    std::string assetsDir;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::string screenshot;    // write a picture of the last frame (or at screenshotAt)
    double screenshotAt = -1;  // game seconds: take the picture at that moment instead; -1: at the end
    bool autoplay = false;
    bool console = false;
    int levels = 0;
    int startLevel = 0;  // above 0: set the profile's level to this before the first level
    std::string report;
    bool verbose = false;  // every log line on stderr too
    BalanceOptions balance;
    std::string record;  // headless: write an H.264 MP4 of the run to this file
    int recordFps = 30;
};

// Parses the command line. Returns the exit code to stop with (0 for --help and --version,
// 2 for bad arguments, with a message on stderr) or nothing to go on.
std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& options);

// Boots the engine, loads the first scene, runs the frames and prints the summary line.
// Returns the process exit code (0 done, 1 failure with a one-line reason on stderr; after
// SIGINT 130 and after SIGTERM 0, once everything is saved).
int RunApp(const AppOptions& options);

}  // namespace pel
