#pragma once

// Wall-time limits that hold on a loaded machine. A test that holds something to a time cannot
// know how much of the machine it gets: on a loaded two-core machine a thread that wants to run
// may wait its turn behind several others. The pace says how it is now: a thread keeps busy for
// a short while, and the wall time that took is divided by the processor time it got (1 on an
// idle machine, about 3 when three busy threads share each core). A limit is then what the
// program promises, unchanged, plus the allowance an idle machine needs for the rest, stretched
// by the pace (and by the sanitizer builds' timing factor). Test thread only.

#include "tests/support/TimingFactor.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace TestSupport {

// The pace now, at least 1; it keeps one thread busy for about 50 ms of processor time.
double MeasurePace();

// Measures the pace when made and again when a limit is asked for, around what the test times:
// the larger of the two stretches the allowance.
class PacedLimit {
public:
    PacedLimit();

    // promised (stretched by the timing factor only) + allowance stretched by the pace as well.
    std::chrono::milliseconds Limit(std::chrono::milliseconds promised, std::chrono::milliseconds allowance);
    // The allowance stretched by the pace alone, for a wait that stretches by the timing factor
    // itself.
    std::chrono::milliseconds Stretch(std::chrono::milliseconds allowance);
    // The larger pace seen so far.
    double Pace() const { return pace_; }

private:
    double pace_ = 1.0;
};

namespace PaceDetail {

inline constexpr auto kBusyFor = std::chrono::milliseconds(50);  // of processor time
// A machine that gives the thread nothing at all still ends the measurement.
inline constexpr auto kLongestWait = std::chrono::seconds(5);

inline std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace PaceDetail

inline double MeasurePace()
{
    const auto wallStart = std::chrono::steady_clock::now();
    const auto busyStart = PaceDetail::ThreadProcessorTime();
    auto busy = std::chrono::nanoseconds(0);
    auto wall = std::chrono::steady_clock::duration(0);
    do {
        busy = PaceDetail::ThreadProcessorTime() - busyStart;
        wall = std::chrono::steady_clock::now() - wallStart;
    } while (busy < PaceDetail::kBusyFor && wall < PaceDetail::kLongestWait);
    if (busy <= std::chrono::nanoseconds(0))
        return std::chrono::duration<double>(PaceDetail::kLongestWait) / std::chrono::duration<double>(PaceDetail::kBusyFor);
    return std::max(1.0, std::chrono::duration<double>(wall) / std::chrono::duration<double>(busy));
}

inline PacedLimit::PacedLimit() : pace_(MeasurePace()) {}

inline std::chrono::milliseconds PacedLimit::Stretch(std::chrono::milliseconds allowance)
{
    pace_ = std::max(pace_, MeasurePace());
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(static_cast<double>(allowance.count()) * pace_)));
}

inline std::chrono::milliseconds PacedLimit::Limit(std::chrono::milliseconds promised, std::chrono::milliseconds allowance)
{
    return Scaled(promised) + Scaled(Stretch(allowance));
}

}  // namespace TestSupport
