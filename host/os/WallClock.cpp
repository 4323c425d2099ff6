/*
 * Reads the system calendar clock as whole milliseconds since the epoch, truncated.
 */
#include "host/os/WallClock.h"

#include <chrono>

std::uint64_t WallClockMilliseconds()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
