/*
 * Refills lazily on each Take from the milliseconds since the last call, capped at saved times
 * intervalMs; each granted event costs one interval.
 */
#include "network/transport/Allowance.h"

#include <algorithm>

namespace GX4 {

bool Allowance::Take(std::uint32_t nowMs)
{
    const std::uint64_t mostSavedMs = static_cast<std::uint64_t>(saved_) * intervalMs_;
    if (!started_) {
        started_ = true;
        savedMs_ = mostSavedMs;
    } else {
        // A clock that stepped back saves nothing.
        const std::uint32_t passed = nowMs - lastMs_;
        if (passed < 0x80000000u) savedMs_ = std::min(mostSavedMs, savedMs_ + passed);
    }
    lastMs_ = nowMs;
    // Example: saved 3 and interval 1000 start at 3000, so three quick calls succeed and a fourth
    // must wait 1000 ms.
    if (saved_ == 0 || savedMs_ < intervalMs_) return false;
    savedMs_ -= intervalMs_;
    return true;
}

}  // namespace GX4
