/*
 * Measures elapsed time, converts Unix seconds, formats durations and draws random numbers. The
 * text overloads parse first and pass the number to the integer overloads, so both give the same
 * instant. StopWatch stores clock readings at Reset and subtracts them on each query, so it needs
 * no update per frame.
 */
#include "toolkit/Utils.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "toolkit/UtilsMonoEx.h"

namespace Tavrik {

namespace Utils {

namespace {

// At least two integer digits, the sign before them.
std::string TwoDigits(int64_t v) {
    // Negating in unsigned arithmetic also covers the smallest int64. The sign is split off
    // because a width of 2 would count it: -5 must give "-05", not "-5".
    return v < 0 ? fmt::format("-{:02}", 0 - static_cast<uint64_t>(v)) : fmt::format("{:02}", v);
}

// `v` with `decimals` decimals (rounded, halves to even) and at least two integer digits.
// A value that rounds to zero prints without a sign.
std::string Seconds(double v, int decimals) {
    std::string digits = fmt::format("{:.{}f}", std::fabs(v), decimals);
    size_t point = digits.find('.');
    // Without decimals there is no point, so the whole text counts as integer digits. 5.25 with
    // one decimal arrives as "5.2" and becomes "05.2".
    size_t integerDigits = point == std::string::npos ? digits.size() : point;
    if (integerDigits < 2) digits.insert(0, 2 - integerDigits, '0');
    bool isZero = digits.find_first_not_of("0.") == std::string::npos;
    return (v < 0 && !isZero) ? "-" + digits : digits;
}

// Rounds toward zero. Casting NaN or an out-of-range double to an integer is undefined, so both
// are caught first.
int64_t Truncate(double v) {
    constexpr double kLimit = 9.2e18;  // inside the int64 range
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return static_cast<int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

std::optional<int64_t> ParseUnixTime(std::string_view date) {
    int64_t seconds = 0;
    if (!MonoEx::detail::ParseInt64(MonoEx::detail::TrimBlanks(date), seconds)) return std::nullopt;
    return seconds;
}

// A uniform integer in [lo, hi) for ranges wider than int.
int64_t WideRange(int64_t lo, int64_t hi) {
    auto& random = engine::Random::Global();
    // Needs lo < hi, as a zero span would divide by zero. RandomDoubleHigh passes spans below
    // 2^33, so the modulo of a 64-bit draw stays almost even.
    uint64_t span = static_cast<uint64_t>(hi - lo);
    uint64_t r = (static_cast<uint64_t>(random.NextUInt()) << 32 | random.NextUInt()) % span;
    return lo + static_cast<int64_t>(r);
}

}  // namespace

StopWatch StopWatch::Create() {
    StopWatch watch;
    watch.Reset();
    return watch;
}

StopWatch& StopWatch::Reset() {
    counter = engine::Time::time();
    unscaledCounter = engine::Time::unscaledTime();
    realtimeCounter = static_cast<float>(engine::Time::realtimeSinceStartup());
    return *this;
}

float StopWatch::Timer() const { return engine::Time::time() - counter; }
float StopWatch::UnscaledTimer() const { return engine::Time::unscaledTime() - unscaledCounter; }
float StopWatch::RealtimeTimer() const {
    return static_cast<float>(engine::Time::realtimeSinceStartup()) - realtimeCounter;
}

std::chrono::sys_seconds UnixTimeToTime(int64_t date) {
    return std::chrono::sys_seconds(std::chrono::seconds(date));
}

std::optional<std::chrono::sys_seconds> UnixTimeToTime(std::string_view date) {
    std::optional<int64_t> seconds = ParseUnixTime(date);
    if (!seconds) return std::nullopt;
    return UnixTimeToTime(*seconds);
}

std::chrono::local_seconds UnixTimeToLocalTime(int64_t date) {
    std::time_t t = static_cast<std::time_t>(date);
    std::tm local{};
    // Beyond the C library's calendar the offset is unknown: the reading stays UTC.
    long offset = localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    // With an offset of 3600, date 0 reads as 01:00:00 on 1 January 1970.
    return std::chrono::local_seconds(std::chrono::seconds(date) + std::chrono::seconds(offset));
}

std::optional<std::chrono::local_seconds> UnixTimeToLocalTime(std::string_view date) {
    std::optional<int64_t> seconds = ParseUnixTime(date);
    if (!seconds) return std::nullopt;
    return UnixTimeToLocalTime(*seconds);
}

std::string TimeToString(double time, int decimals) {
    int64_t t = Truncate(time);
    int64_t hours = t / 3600;
    int64_t minutes = (t % 3600) / 60;
    // Taken from the untruncated time to keep the fraction: 125.5 leaves 5.5.
    double seconds = std::fmod(time, 60.0);
    if (decimals < 1 || decimals > 3) decimals = 0;
    if (t < 3600) return TwoDigits(minutes) + ":" + Seconds(seconds, decimals);
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + Seconds(seconds, decimals);
}

float RandomDoubleHigh(float min, float max) {
    float lo = std::min(min, max), hi = std::max(min, max);
    // The mean of two even draws between lo and top peaks at hi, the middle of that range; the
    // upper half is then mirrored below hi. For 0 and 10, top is 20, and draws of 18 and 14
    // average 16, which folds to 4.
    float top = 2 * hi - lo;
    float a = engine::Random::Range(lo, top);
    float b = engine::Random::Range(lo, top);
    float r = (a + b) / 2;
    if (r > hi) r = 2 * hi - r;
    return r;
}

int RandomDoubleHigh(int min, int max) {
    int64_t lo = std::min(min, max), hi = std::max(min, max);
    // Computed in 64 bits because doubling hi can leave the int range. Equal bounds give top = hi
    // and take the first branch, so WideRange gets no empty span.
    int64_t top = 2 * hi - lo;
    int64_t a, b;
    if (top <= std::numeric_limits<int>::max() && top >= std::numeric_limits<int>::min()) {
        a = engine::Random::Range(static_cast<int>(lo), static_cast<int>(top));
        b = engine::Random::Range(static_cast<int>(lo), static_cast<int>(top));
    } else {
        a = WideRange(lo, top);
        b = WideRange(lo, top);
    }
    int64_t r = (a + b) / 2;
    if (r > hi) r = 2 * hi - r;
    return static_cast<int>(r);
}

}  // namespace Utils

namespace Randomer {

// Unsigned arithmetic wraps at 2^32 by definition. Seed 0 gives 2531011 >> 16 = 38.
int Random(uint32_t seed) { return static_cast<int>(((seed * 214013u + 2531011u) >> 16) & 0x7FFFu); }

int Random(uint32_t seed, int range) {
    int value = Random(seed);
    return range == 0 ? value : value % range;
}

}  // namespace Randomer

}  // namespace Tavrik
