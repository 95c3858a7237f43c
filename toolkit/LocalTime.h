#pragma once
// The device's local clock as a count of 100-nanosecond ticks since midnight at the start of
// 1 January of the year 1 (the tick count used for time stamps and cache-busting queries).

#include <cstdint>

namespace Tavrik {

constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// Local time now, in ticks.
int64_t LocalTicksNow();

}  // namespace Tavrik
