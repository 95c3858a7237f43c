#pragma once
// Input record and replay, and the other tool commands of `pel` (--validate).
//
// --record-input FILE runs the game as the rest of the command line says (a window, or
// headless with the autoplay agent) and writes every input event the frames consumed, each
// stamped with its frame, plus the gamepad's state whenever it changed, the seed, the game's
// version, a digest of its content and a digest of the game's state after every frame.
// --replay FILE plays such a file back headless through the same input path: the recorded
// events are fed into the input queue at their frames and nothing else reaches it. It checks
// the state digest after every frame and names the first frame where the run leaves the
// recording. A file from another version, or recorded on other content, is refused.
//
// A recording starts from a new profile (an empty data folder), so that its replay can. A run
// in a window also keeps every reading of its real clock and the screen's size, and runs
// offline, as its replay does.

#include <cstdint>
#include <string>
#include <vector>

#include "app/App.h"

namespace pel {

struct ToolOptions {
    bool validate = false;    // --validate
    std::string recordInput;  // --record-input FILE
    std::string replay;       // --replay FILE
    double pauseAt =
        -1;  // --pause-at SECONDS (with --autoplay): back key at that level second, again 2 s later
    bool help = false;  // --help or -h was given (the rest of the line prints its help)
    std::string error;  // a bad use of these options
    bool Any() const { return validate || !recordInput.empty() || !replay.empty(); }
};

// Takes the options above out of the command line and returns the rest (program name first)
// for ParseCommandLine.
std::vector<char*> TakeToolOptions(int argc, char** argv, ToolOptions& tools);
// The help lines of these options.
std::string ToolOptionsHelp();
// Runs the tool the options ask for, with the rest of the command line in `options`. Returns
// the process exit code.
int RunTools(const ToolOptions& tools, AppOptions options);

// ---- the pieces, for tests ----

// A digest of every file below the assets folder (paths and bytes): 32 hexadecimal digits.
std::string ContentDigest(const std::string& assetsFolder);
// A digest of the game's state now (clock, random numbers, screens, profile, riders).
uint32_t StateDigest();

}  // namespace pel
