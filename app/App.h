#pragma once
// The `pel` program: command line, start-up sequence and the run itself, kept apart from
// main() so tests can drive it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    std::string screenshot;  // headless: write a picture after the last frame
    bool autoplay = false;
    bool console = false;
    int levels = 0;
    std::string report;
    std::string record;  // headless: write an H.264 MP4 of the run to this file
    int recordFps = 30;
};

// Parses the command line. Returns the exit code to stop with (0 for --help, 2 for bad
// arguments) or nothing to go on.
std::optional<int> ParseCommandLine(int argc, char** argv, AppOptions& options);

// Boots the engine, loads the first scene, runs the frames and prints the summary line.
// Returns the process exit code (0 done, 1 failure with a one-line reason on stderr).
int RunApp(const AppOptions& options);

}  // namespace pel
