#pragma once

// The one place where the effect math leaves single precision: sines, cosines, square roots
// and the two-term products of rotations are taken in long double and rounded once to float,
// so results do not depend on how the compiler schedules float operations. Sines and cosines
// are taken in double when that provably rounds to the same float (far cheaper than the long
// double argument reduction).

#include <cmath>

namespace pfx::math::extended {

namespace detail {

// Whether every value within a few thousand units in the last place of d (far more than a
// double sine's or cosine's error) rounds to the same float as d: d lies well away from the
// midpoints between the float it rounds to and that float's neighbours. Then the double result
// rounds to the float the long double one would; near a midpoint (about one call in 2^16) the
// caller takes the long double path.
inline bool RoundsAsTheExactValue(double d)
{
    const float f = static_cast<float>(d);
    const double up = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, HUGE_VALF))) * 0.5;
    const double down = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, -HUGE_VALF))) * 0.5;
    const double margin = std::fabs(d) * 0x1p-40 + 0x1p-1000;
    return std::fabs(d - up) > margin && std::fabs(d - down) > margin;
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
