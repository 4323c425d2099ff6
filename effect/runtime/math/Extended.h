#pragma once

// The one place where the effect math leaves single precision: sines, cosines, square roots
// and the two-term products of rotations are taken in long double and rounded once to float,
// so results do not depend on how the compiler schedules float operations. Sines and cosines
// are taken in double when that provably rounds to the same float (far cheaper than the long
// double argument reduction).

#include <bit>
#include <cmath>
#include <cstdint>

namespace pfx::math::extended {

namespace detail {

// Whether every value within a few thousand units in the last place of d (far more than a
// double sine's or cosine's error) rounds to the same float as d: d lies well inside the
// rounding interval of the float f it rounds to (the smaller gap to f's neighbours is the one
// below f's magnitude). Then the double result rounds to the float the long double one would;
// near a midpoint (about one call in 2^16), at 0 and for non-finite values the caller takes
// the long double path.
inline bool RoundsAsTheExactValue(double d)
{
    const float magnitude = std::fabs(static_cast<float>(d));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    if (bits == 0 || bits >= 0x7F800000u) {
        return false;
    }
    const double gap = static_cast<double>(magnitude) - static_cast<double>(std::bit_cast<float>(bits - 1));
    return std::fabs(std::fabs(d) - static_cast<double>(magnitude)) < gap * 0.5 - std::fabs(d) * 0x1p-40;
}

}  // namespace detail

inline float Sin(float angle)
{
    const double d = std::sin(static_cast<double>(angle));
    return detail::RoundsAsTheExactValue(d) ? static_cast<float>(d)
                                            : static_cast<float>(std::sin(static_cast<long double>(angle)));
}
inline float Cos(float angle)
{
    const double d = std::cos(static_cast<double>(angle));
    return detail::RoundsAsTheExactValue(d) ? static_cast<float>(d)
                                            : static_cast<float>(std::cos(static_cast<long double>(angle)));
}
inline float Sqrt(float value) { return static_cast<float>(std::sqrt(static_cast<long double>(value))); }

// a*b + c*d with one rounding.
inline float Dot2(float a, float b, float c, float d)
{
    return static_cast<float>(static_cast<long double>(a) * b + static_cast<long double>(c) * d);
}

// a*b + c*d + e*f with one rounding.
inline float Dot3(float a, float b, float c, float d, float e, float f)
{
    return static_cast<float>(static_cast<long double>(a) * b + static_cast<long double>(c) * d +
                              static_cast<long double>(e) * f);
}

}  // namespace pfx::math::extended
