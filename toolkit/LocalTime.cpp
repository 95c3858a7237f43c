/*
 * Reads the system clock once and shifts it by the local zone's offset at that moment.
 */
#include "toolkit/LocalTime.h"

#include <chrono>
#include <ctime>

namespace Tavrik {

int64_t LocalTicksNow() {
    auto now = std::chrono::system_clock::now();
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is seconds east of UTC; two hours east adds 7200 * 10,000,000 ticks.
    return kUnixEpochTicks + sinceEpoch / 100 + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

}  // namespace Tavrik
