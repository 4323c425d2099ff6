#pragma once

// Float-to-integer conversion as the x86 truncating instruction gives it: NaN and values
// outside the 32-bit range give INT32_MIN. Every float-to-int conversion of the simulation
// goes through here, so a degenerate record (a zero burst length, an infinite rate) ends in a
// defined, harmless count instead of undefined behaviour.

#include <cstdint>

namespace pfx::math {

inline std::int32_t TruncToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// 16.16 arithmetic wraps in 32 bits, as the stored lives and ages do.
inline std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t WrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace pfx::math
