#pragma once

// The turn of a camera-facing primitive (Quad mode 0): its scale, its roll about z and the
// camera's upper 3x3, as `SetScale3x3FromVector`, `RotateZ` (skipped for a zero roll) and
// `Multiply3x3` give them, bit for bit, without their long double sums where doubles provably
// round alike. Plain functions; callable from any thread.

#include <bit>
#include <cmath>
#include <cstdint>

#include "effect/runtime/math/Extended.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::draw {

// The long double path: rows of (scale x roll) x camera. Rare (values that are not finite, sums
// near a float midpoint), so kept out of the callers' loops.
[[gnu::noinline, gnu::cold]] inline void ScaleRollCameraExtended(const math::Vector& scale, float theta, const math::Matrix& camera,
                                    math::Vector rows[3])
{
    math::Matrix M;
    math::Matrix::SetScale3x3FromVector(scale, M);
    if (!(theta == 0.0f)) {
        math::Matrix::RotateZ(theta, M);
    }
    math::Matrix::Multiply3x3(M, camera);
    for (int r = 0; r < 3; ++r) {
        rows[r] = math::Vector{M.At(r, 0), M.At(r, 1), M.At(r, 2), 0.0f};
    }
}

// The camera's upper 3x3 in double, taken once per writer call.
struct CameraRows {
    explicit CameraRows(const math::Matrix& m) : camera(m)
    {
        for (int k = 0; k < 3; ++k) {
            for (int j = 0; j < 3; ++j) {
                c[k][j] = m.At(k, j);
                finite = finite && std::isfinite(c[k][j]);
                axisAligned = axisAligned && (k == j || c[k][j] == 0.0);
            }
        }
        axisAligned = axisAligned && finite;
    }
    const math::Matrix& camera;
    double c[3][3];
    bool finite = true;
    // Finite with zeros off the diagonal (a camera that does not turn): every sum of the camera
    // product then has at most one non-zero product.
    bool axisAligned = true;
};

// Whether all four floats are finite.
inline bool AllFinite(float a, float b, float c, float d)
{
    // Bitwise over 0/1 words so the four tests need no branches.
    const auto finite = [](float v) {
        return static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(v) & 0x7F800000u) != 0x7F800000u);
    };
    return (finite(a) & finite(b) & finite(c) & finite(d)) != 0u;
}

// The first two columns of rows 0-2 of `SetScale3x3FromVector` followed by `RotateZ` (skipped
// for a zero angle); the third column is (0, 0, sz). Bit for bit when the values are finite: each
// of RotateZ's sums has a zero term here ((c a + (-s) b, c b + s a) with a or b zero), so it is
// exact in double and rounds once, as in long double.
struct RollEntries {
    float x0, x1, y0, y1, z0, z1;
};

[[gnu::always_inline]] inline RollEntries ScaledRollEntries(float sx, float sy, float theta)
{
    if (theta == 0.0f) {
        return RollEntries{sx, 0.0f, 0.0f, sy, 0.0f, 0.0f};
    }
    // Row i of (a, b) turns into (c a + (-s) b, c b + s a); rows (sx, 0), (0, sy), (0, 0).
    float sine;
    float cosine;
    math::extended::SinCos(theta, sine, cosine);
    const double c = cosine;
    const double s = sine;
    const double ns = -s;
    return RollEntries{static_cast<float>(c * sx + ns * 0.0), static_cast<float>(c * 0.0 + s * sx),
                       static_cast<float>(c * 0.0 + ns * sy), static_cast<float>(c * sy + s * 0.0),
                       static_cast<float>(c * 0.0 + ns * 0.0), static_cast<float>(c * 0.0 + s * 0.0)};
}

// Rows 0-2 of `SetScale3x3FromVector` followed by `RotateZ` (skipped for a zero angle), bit for
// bit. False, with M untouched, when a value is not finite (NaN payloads may then differ): the
// caller takes the matrix operations. Row 3 of M is left as it is.
inline bool ScaledRoll(const math::Vector& scale, float theta, math::Matrix& M)
{
    if (!AllFinite(scale.x, scale.y, scale.z, theta)) {
        return false;
    }
    // Written entry by entry: a block copy over freshly stored floats stalls the loads after it.
    const RollEntries e = ScaledRollEntries(scale.x, scale.y, theta);
    M.At(0, 0) = e.x0;
    M.At(0, 1) = e.x1;
    M.At(0, 2) = 0.0f;
    M.At(0, 3) = 0.0f;
    M.At(1, 0) = e.y0;
    M.At(1, 1) = e.y1;
    M.At(1, 2) = 0.0f;
    M.At(1, 3) = 0.0f;
    M.At(2, 0) = e.z0;
    M.At(2, 1) = e.z1;
    M.At(2, 2) = scale.z;
    M.At(2, 3) = 0.0f;
    return true;
}

// The same rows. The scaled roll has a zero in every sum of the roll itself (its entries are
// exact products) and in every row of the camera product (two products at most), so the double
// sums are single roundings of the exact values and `RoundsAsExtendedSum` tells when they round
// as the long double ones. Values that are not finite go the long double way. The roll stays in
// registers: this runs once per camera-facing primitive.
[[gnu::always_inline]] inline void ScaleRollCamera(const math::Vector& scale, float theta, const CameraRows& camera, math::Vector rows[3])
{
    const float sz = scale.z;
    if (camera.finite && AllFinite(scale.x, scale.y, sz, theta)) {
        const RollEntries e = ScaledRollEntries(scale.x, scale.y, theta);
        const auto& C = camera.c;
        // Row (a, b, c) of the roll times column j of the camera; named sums keep the nine in
        // registers.
        const auto sum = [&C](double a, double b, double c, int j) { return a * C[0][j] + b * C[1][j] + c * C[2][j]; };
        const double s00 = sum(e.x0, e.x1, 0.0, 0), s01 = sum(e.x0, e.x1, 0.0, 1), s02 = sum(e.x0, e.x1, 0.0, 2);
        const double s10 = sum(e.y0, e.y1, 0.0, 0), s11 = sum(e.y0, e.y1, 0.0, 1), s12 = sum(e.y0, e.y1, 0.0, 2);
        const double s20 = sum(e.z0, e.z1, sz, 0), s21 = sum(e.z0, e.z1, sz, 1), s22 = sum(e.z0, e.z1, sz, 2);
        // A sum of one non-zero product (an unturned roll or camera) is exact.
        bool same = theta == 0.0f || camera.axisAligned;
        if (!same) {
            using math::extended::RoundsAsExtendedSum;
            // 0/1 words and-ed without branches.
            const auto word = [](double s) { return static_cast<unsigned>(RoundsAsExtendedSum(s)); };
            same = (word(s00) & word(s01) & word(s02) & word(s10) & word(s11) & word(s12) & word(s20) & word(s21) &
                    word(s22)) != 0;
        }
        if (same) {
            rows[0] = math::Vector{static_cast<float>(s00), static_cast<float>(s01), static_cast<float>(s02), 0.0f};
            rows[1] = math::Vector{static_cast<float>(s10), static_cast<float>(s11), static_cast<float>(s12), 0.0f};
            rows[2] = math::Vector{static_cast<float>(s20), static_cast<float>(s21), static_cast<float>(s22), 0.0f};
            return;
        }
    }
    ScaleRollCameraExtended(scale, theta, camera.camera, rows);
}

}  // namespace pfx::draw
