#pragma once

// The one place where the effect math leaves single precision: sines, cosines, square roots
// and the two-term products of rotations are taken in long double and rounded once to float,
// so results do not depend on how the compiler schedules float operations.

#include <cmath>

namespace pfx::math::extended {

inline float Sin(float angle) { return static_cast<float>(std::sin(static_cast<long double>(angle))); }
inline float Cos(float angle) { return static_cast<float>(std::cos(static_cast<long double>(angle))); }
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
