#pragma once
// The autoplay agent: plays levels through the game's own screens and input path. It presses
// the screens' buttons and drags the playing screen's pad with pointer events injected at
// their screen positions, exactly as a finger would; the steering it aims for is the
// autopilot's suggestion. One line per level on stdout, and optionally a JSON report.

#include <cstdint>
#include <string>
#include <vector>

namespace pel {

struct AutoplayLevel {
    int level = 0;  // the profile's level when the level started
    bool won = false;
    double gameSeconds = 0;        // game time from the start press to the win test or the knock-out
    double firstKillSeconds = -1;  // game time from the start press to the first knock-out; -1: none
    int kills = 0;
    int killTarget = 0;
    int health = 0;  // the player's rider's health at the end
    int score = 0;   // the profile's score once the level's screens are done
};

struct AutoplayReport {
    uint64_t seed = 0;
    double wallSeconds = 0;
    std::vector<AutoplayLevel> levels;
};

// Runs frames until `levels` levels have been played (0: until quit is requested), or until
// the frame counter reaches `maxFrames` when that is above 0, printing each level's line as it
// ends. False, with `error` set, when the game stalls (no screen the agent can act on for a
// long time) or quits first.
bool RunAutoplay(int levels, AutoplayReport& report, std::string& error, int64_t maxFrames = 0);

// "level 3: win in 41.22 s, 5/5 knock-outs, health 2, score 640"
std::string LevelLine(const AutoplayLevel& level);
// {"seed":…, "wall_seconds":…, "levels":[{"level","outcome","game_seconds","first_kill_seconds",
//  "kills","kill_target","health","score"}]}; first_kill_seconds is null when no bot was knocked out.
std::string ReportJson(const AutoplayReport& report);
// Writes the report through a temporary file; false (and `error`) when it cannot be written.
bool WriteReport(const std::string& path, const AutoplayReport& report, std::string& error);

}  // namespace pel
