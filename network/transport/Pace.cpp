/*
 * Keeps the budget scaled by everyMs so that fractional rates stay whole: each millisecond adds
 * earned, and each unit costs everyMs. Example: Pace(10, 3, 1000) holds at most 10000; 500 ms adds
 * 1500, so one unit, costing 1000, can be taken.
 */
#include "network/transport/Pace.h"

#include <algorithm>

namespace GX4 {

Pace::Pace(std::uint64_t saved, std::uint64_t earned, std::uint32_t everyMs)
    : most_(saved * std::max<std::uint32_t>(everyMs, 1)),
      earnedPerMs_(earned),
      everyMs_(std::max<std::uint32_t>(everyMs, 1)),
      saved_(most_)
{
}

void Pace::Earn(std::uint32_t nowMs)
{
    if (!started_) {
        started_ = true;
    } else {
        const std::uint32_t passed = nowMs - lastMs_;
        if (passed < 0x80000000u) saved_ = std::min(most_, saved_ + passed * earnedPerMs_);
    }
    lastMs_ = nowMs;
}

bool Pace::Has(std::uint32_t nowMs, std::uint64_t units)
{
    Earn(nowMs);
    return units * everyMs_ <= saved_;
}

bool Pace::Take(std::uint32_t nowMs, std::uint64_t units)
{
    Earn(nowMs);
    const std::uint64_t cost = units * everyMs_;
    if (cost > saved_) return false;
    saved_ -= cost;
    return true;
}

}  // namespace GX4
