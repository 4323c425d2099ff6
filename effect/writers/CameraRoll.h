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

// The long double path: rows of (scale x roll) x camera.
inline void ScaleRollCameraExtended(const math::Vector& scale, float theta, const math::Matrix& camera,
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

// Rows 0-2 of `SetScale3x3FromVector` followed by `RotateZ` (skipped for a zero angle), bit for
// bit: each of RotateZ's sums has a zero term here ((c a + (-s) b, c b + s a) with a or b zero),
// so it is exact in double and rounds once, as in long double. False, with M untouched, when a
// value is not finite (NaN payloads may then differ): the caller takes the matrix operations.
// Row 3 of M is left as it is.
inline bool ScaledRoll(const math::Vector& scale, float theta, math::Matrix& M)
{
    const float sx = scale.x;
    const float sy = scale.y;
    const float sz = scale.z;
    if (!AllFinite(sx, sy, sz, theta)) {
        return false;
    }
    // Row i of (a, b) turns into (c a + (-s) b, c b + s a); rows (sx, 0), (0, sy), (0, 0).
    // Written entry by entry: a block copy over freshly stored floats stalls the loads after it.
    float x0 = sx;
    float x1 = 0.0f;
    float y0 = 0.0f;
    float y1 = sy;
    float z0 = 0.0f;
    float z1 = 0.0f;
    if (!(theta == 0.0f)) {
        const double c = math::extended::Cos(theta);
        const double s = math::extended::Sin(theta);
        const double ns = -s;
        x0 = static_cast<float>(c * sx + ns * 0.0);
        x1 = static_cast<float>(c * 0.0 + s * sx);
        y0 = static_cast<float>(c * 0.0 + ns * sy);
        y1 = static_cast<float>(c * sy + s * 0.0);
        z0 = static_cast<float>(c * 0.0 + ns * 0.0);
        z1 = static_cast<float>(c * 0.0 + s * 0.0);
    }
    M.At(0, 0) = x0;
    M.At(0, 1) = x1;
    M.At(0, 2) = 0.0f;
    M.At(0, 3) = 0.0f;
    M.At(1, 0) = y0;
    M.At(1, 1) = y1;
    M.At(1, 2) = 0.0f;
    M.At(1, 3) = 0.0f;
    M.At(2, 0) = z0;
    M.At(2, 1) = z1;
    M.At(2, 2) = sz;
    M.At(2, 3) = 0.0f;
    return true;
}

// The same rows. The scaled roll has a zero in every sum of the roll itself (its entries are
// exact products) and in every row of the camera product (two products at most), so the double
// sums are single roundings of the exact values and `RoundsAsExtendedSum` tells when they round
// as the long double ones. Values that are not finite go the long double way.
inline void ScaleRollCamera(const math::Vector& scale, float theta, const CameraRows& camera, math::Vector rows[3])
{
    math::Matrix R;
    if (camera.finite && ScaledRoll(scale, theta, R)) {
        const auto& C = camera.c;
        double sum[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                sum[i][j] = static_cast<double>(R.At(i, 0)) * C[0][j] + static_cast<double>(R.At(i, 1)) * C[1][j] +
                            static_cast<double>(R.At(i, 2)) * C[2][j];
            }
        }
        // A sum of one non-zero product (an unturned roll or camera) is exact.
        bool same = theta == 0.0f || camera.axisAligned;
        if (!same) {
            same = true;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    same = same & math::extended::RoundsAsExtendedSum(sum[i][j]);
                }
            }
        }
        if (same) {
            for (int r = 0; r < 3; ++r) {
                rows[r] = math::Vector{static_cast<float>(sum[r][0]), static_cast<float>(sum[r][1]),
                                       static_cast<float>(sum[r][2]), 0.0f};
            }
            return;
        }
    }
    ScaleRollCameraExtended(scale, theta, camera.camera, rows);
}

}  // namespace pfx::draw
