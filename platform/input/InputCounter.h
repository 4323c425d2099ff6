#pragma once

#include <cstdint>
#include <limits>

namespace GX4 {

// The counter rule of the samples. Counts stop at the ends of the 32-bit range instead of
// wrapping.

inline std::int32_t CountUp(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::max() ? value : value + 1;
}

inline std::int32_t CountDown(std::int32_t value) {
    return value == std::numeric_limits<std::int32_t>::min() ? value : value - 1;
}

// The negative side wins when both are held.
inline void CountAxis(std::int32_t& axis, std::int32_t& release, bool negative, bool positive) {
    if (negative) {
        axis = CountDown(axis > 0 ? 0 : axis);
        release = 0;
    } else if (positive) {
        axis = CountUp(axis < 0 ? 0 : axis);
        release = 0;
    } else {
        release = axis;
        axis = 0;
    }
}

inline void CountButton(std::int32_t& value, std::int32_t& release, bool held) {
    if (held) {
        value = CountUp(value);
        release = 0;
    } else {
        release = value;
        value = 0;
    }
}

}  // namespace GX4
