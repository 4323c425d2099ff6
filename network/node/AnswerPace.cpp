#include "network/node/AnswerPace.h"

#include <algorithm>

namespace Orrery {

bool AnswerPace::Take(std::uint32_t nowMs)
{
    constexpr std::uint32_t kMostSavedMs = kSavedAnswers * kIntervalMs;
    std::lock_guard guard(lock_);
    if (!started_) {
        started_ = true;
        savedMs_ = kMostSavedMs;
    } else {
        // A clock that stepped back saves nothing.
        const std::uint32_t passed = nowMs - lastMs_;
        if (passed < 0x80000000u) savedMs_ = std::min(kMostSavedMs, savedMs_ + std::min(passed, kMostSavedMs));
    }
    lastMs_ = nowMs;
    if (savedMs_ < kIntervalMs) return false;
    savedMs_ -= kIntervalMs;
    return true;
}

}  // namespace Orrery
