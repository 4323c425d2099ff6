#pragma once

#include <chrono>

// Sanitizer builds run the program and the tests several times slower (CMake sets the factor for
// them; 1 otherwise). A test that holds something to a wall-time limit stretches the limit by it;
// the limit itself still says what a normal build must meet.
#ifndef VIREO_TIMING_FACTOR
#define VIREO_TIMING_FACTOR 1
#endif

namespace TestSupport {

inline constexpr int kTimingFactor = VIREO_TIMING_FACTOR;

template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> limit)
{
    return limit * kTimingFactor;
}

}  // namespace TestSupport
