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

// Whether d lies in the normal float range below 2^127 and its 29 bits below float precision
// are more than `margin` units in its last place away from 1000...0, the pattern of a midpoint
// between two floats (the only values where rounding to float changes direction). Integer
// operations only: this runs for every turned primitive.
inline bool ClearOfFloatMidpoints(double d, std::uint32_t margin)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    // Biased double exponents 897 to 1149.
    const std::uint64_t exponent = (bits >> 52) & 0x7FFu;
    const bool inRange = exponent - 897u <= 1149u - 897u;
    const std::uint32_t below = static_cast<std::uint32_t>(bits) & 0x1FFFFFFFu;
    return inRange & (below - (0x10000000u - margin) > 2 * margin);
}

// Whether every value within 2^13 units in the last place of d (far more than a double sine's
// or cosine's error) rounds to the same float as d. Then the double result rounds to the float
// the long double one would; near a midpoint (about one call in 2^15), at 0, in the float
// subnormal range and for non-finite values the caller takes the long double path.
inline bool RoundsAsTheExactValue(double d) { return ClearOfFloatMidpoints(d, 0x2000u); }

}  // namespace detail

// Whether `sum`, taken in double, rounds to the float that the long double sum of the same
// exact terms rounds to. Valid when `sum` is one rounding of the exact value: products of two
// floats (exact in double as in long double) of which at most two are non-zero, added in the
// long double order. Both roundings of the exact value then lie strictly between the same two
// float midpoints unless the double one is itself a midpoint (the long double one may then be
// the midpoint too). That case, the float subnormal range, values from 2^127 up, infinities and
// NaN answer false, and the caller takes the long double path. Branch-free, so that callers can
// test several sums and branch once.
inline bool RoundsAsExtendedSum(double sum)
{
    const bool zero = (std::bit_cast<std::uint64_t>(sum) << 1) == 0;
    return zero | detail::ClearOfFloatMidpoints(sum, 0);
}

// The long double paths, for the rare angles whose double result lies near a float midpoint.
[[gnu::noinline, gnu::cold]] inline float SinExtended(float angle)
{
    return static_cast<float>(std::sin(static_cast<long double>(angle)));
}
[[gnu::noinline, gnu::cold]] inline float CosExtended(float angle)
{
    return static_cast<float>(std::cos(static_cast<long double>(angle)));
}

inline float Sin(float angle)
{
    const double d = std::sin(static_cast<double>(angle));
    return detail::RoundsAsTheExactValue(d) ? static_cast<float>(d) : SinExtended(angle);
}
inline float Cos(float angle)
{
    const double d = std::cos(static_cast<double>(angle));
    return detail::RoundsAsTheExactValue(d) ? static_cast<float>(d) : CosExtended(angle);
}
// Sin and Cos of one angle, the double functions side by side so that the compiler can take them
// in one call.
[[gnu::always_inline]] inline void SinCos(float angle, float& outSin, float& outCos)
{
    const double s = std::sin(static_cast<double>(angle));
    const double c = std::cos(static_cast<double>(angle));
    outSin = detail::RoundsAsTheExactValue(s) ? static_cast<float>(s) : SinExtended(angle);
    outCos = detail::RoundsAsTheExactValue(c) ? static_cast<float>(c) : CosExtended(angle);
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
