#pragma once

#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/model/ModelImage.h"

namespace pfx::model {

// Key kinds of model curves.
inline constexpr std::int32_t kKeyStep = 0;
inline constexpr std::int32_t kKeyLinear = 1;
inline constexpr std::int32_t kKeyBezier = 2;
inline constexpr std::int32_t kKeyHermite = 3;

// The value of a scalar curve at t seconds: clamped to the first and last key outside them;
// between keys by the earlier key's kind (an unknown kind gives 0). Two keys at one time give
// the later key's value there rather than dividing by zero. Any thread.
float EvaluateScalarCurve(const ModelImage& image, const CurveRecord& curve, float t);

// The matrix of a matrix curve at t, in the keys' own (column-major) element order: out.m[i]
// is element i of the key. Step picks a whole key, the other known kinds interpolate every
// element linearly, an unknown kind gives the identity; a curve without keys gives the
// identity too (validation refuses such files). Returns out.
math::Matrix& EvaluateMatrixCurve(const ModelImage& image, const CurveRecord& curve, math::Matrix& out, float t);

}  // namespace pfx::model
