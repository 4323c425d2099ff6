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
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace TestSupport {

// The pace now, at least 1; it keeps one thread busy for busyFor of processor time.
double MeasurePace(std::chrono::milliseconds busyFor = std::chrono::milliseconds(50));

// Measures the pace from when it is made until a limit is asked for, around what the test times,
// a short look every few tens of milliseconds on a thread of its own: the largest pace seen
// stretches the allowance (a load that comes and goes may hold up what is timed at its worst).
class PacedLimit {
public:
    PacedLimit();
    ~PacedLimit();
    PacedLimit(const PacedLimit&) = delete;
    PacedLimit& operator=(const PacedLimit&) = delete;

    // promised (stretched by the timing factor only) + allowance stretched by the pace as well.
    std::chrono::milliseconds Limit(std::chrono::milliseconds promised, std::chrono::milliseconds allowance);
    // The allowance stretched by the pace alone, for a wait that stretches by the timing factor
    // itself.
    std::chrono::milliseconds Stretch(std::chrono::milliseconds allowance);
    // The largest pace seen until the last limit was asked for.
    double Pace() const { return pace_; }

private:
    void StopLooking();

    double pace_ = 1.0;
    std::atomic<bool> looking_{true};
    std::atomic<double> largest_{1.0};
    std::thread looker_;
};

namespace PaceDetail {

// The looks while the test waits: short, and far apart enough to leave the machine to what is
// timed.
inline constexpr auto kLookBusyFor = std::chrono::milliseconds(10);
inline constexpr auto kLookEvery = std::chrono::milliseconds(40);
// A machine that gives the thread nothing at all still ends the measurement.
inline constexpr auto kLongestWait = std::chrono::seconds(5);

inline std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace PaceDetail

inline double MeasurePace(std::chrono::milliseconds busyFor)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const auto busyStart = PaceDetail::ThreadProcessorTime();
    auto busy = std::chrono::nanoseconds(0);
    auto wall = std::chrono::steady_clock::duration(0);
    do {
        busy = PaceDetail::ThreadProcessorTime() - busyStart;
        wall = std::chrono::steady_clock::now() - wallStart;
    } while (busy < busyFor && wall < PaceDetail::kLongestWait);
    if (busy <= std::chrono::nanoseconds(0))
        return std::chrono::duration<double>(PaceDetail::kLongestWait) / std::chrono::duration<double>(busyFor);
    return std::max(1.0, std::chrono::duration<double>(wall) / std::chrono::duration<double>(busy));
}

inline PacedLimit::PacedLimit() : pace_(MeasurePace())
{
    largest_ = pace_;
    looker_ = std::thread([this] {
        while (looking_) {
            const double pace = MeasurePace(PaceDetail::kLookBusyFor);
            if (pace > largest_)
                largest_ = pace;
            std::this_thread::sleep_for(PaceDetail::kLookEvery);
        }
    });
}

inline PacedLimit::~PacedLimit()
{
    StopLooking();
}

inline void PacedLimit::StopLooking()
{
    looking_ = false;
    if (looker_.joinable())
        looker_.join();
}

inline std::chrono::milliseconds PacedLimit::Stretch(std::chrono::milliseconds allowance)
{
    StopLooking();
    pace_ = std::max({pace_, largest_.load(), MeasurePace()});
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(static_cast<double>(allowance.count()) * pace_)));
}

inline std::chrono::milliseconds PacedLimit::Limit(std::chrono::milliseconds promised, std::chrono::milliseconds allowance)
{
    return Scaled(promised) + Scaled(Stretch(allowance));
}

}  // namespace TestSupport
