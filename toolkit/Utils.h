#pragma once
// Utils: a three-clock stopwatch, Unix time conversion, time formatting and a high-biased
// random number; Randomer: a one-step linear congruential generator. Stateless apart from
// the engine's clocks and random source; never log.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrik {

namespace Utils {

// Seconds on the engine's three clocks at the last reset.
struct StopWatch {
    float counter = 0;          // game time (scaled by the time scale)
    float unscaledCounter = 0;  // unscaled game time
    float realtimeCounter = 0;  // real time since start-up

    // A stopwatch reset now.
    static StopWatch Create();
    // Takes the three clocks' current readings; returns the stopwatch.
    StopWatch& Reset();

    // Seconds elapsed on each clock since the last reset.
    float Timer() const;
    float UnscaledTimer() const;
    float RealtimeTimer() const;
};

// 1 January 1970 00:00:00 UTC plus `date` seconds.
std::chrono::sys_seconds UnixTimeToTime(int64_t date);
// The same for a 64-bit decimal integer in text (optional sign, surrounding blanks);
// nullopt when the text is not one.
std::optional<std::chrono::sys_seconds> UnixTimeToTime(std::string_view date);
// The same instant as a wall-clock reading in the device's local time zone.
std::chrono::local_seconds UnixTimeToLocalTime(int64_t date);
std::optional<std::chrono::local_seconds> UnixTimeToLocalTime(std::string_view date);

// "mm:ss" below an hour, "hh:mm:ss" from an hour on, with 0 to 3 decimals on the seconds
// (any other count gives none): 125.5 s with 1 decimal is "02:05.5", 3725 s "01:02:05".
// Hours and minutes are truncated while the seconds are rounded (halves to even), so 3599.9 s
// with no decimals is "59:60".
std::string TimeToString(double time, int decimals);

// A value in [min, max] (either order) whose density rises linearly towards the larger end.
float RandomDoubleHigh(float min, float max);
int RandomDoubleHigh(int min, int max);

}  // namespace Utils

namespace Randomer {
// ((seed * 214013 + 2531011) mod 2^32) >> 16, low 15 bits: 0..32767.
int Random(uint32_t seed);
// Random(seed) mod range; Random(seed) itself for range 0.
int Random(uint32_t seed, int range);
}  // namespace Randomer

}  // namespace Tavrik
