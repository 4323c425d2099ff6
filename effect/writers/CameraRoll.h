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
    const auto exponent = [](float v) { return std::bit_cast<std::uint32_t>(v) & 0x7F800000u; };
    return (exponent(a) != 0x7F800000u) & (exponent(b) != 0x7F800000u) & (exponent(c) != 0x7F800000u) &
           (exponent(d) != 0x7F800000u);
}

// The same rows. The scaled roll has a zero in every sum of the roll itself (its entries are
// exact products) and in every row of the camera product (two products at most), so the double
// sums are single roundings of the exact values and `RoundsAsExtendedSum` tells when they round
// as the long double ones. A value that is not finite anywhere in the inputs makes some sum
// infinite or NaN (a product with it is infinite or NaN, even by zero), so those also go the
// long double way.
inline void ScaleRollCamera(const math::Vector& scale, float theta, const CameraRows& camera, math::Vector rows[3])
{
    const float sx = scale.x;
    const float sy = scale.y;
    const float sz = scale.z;
    // The upper 3x3 after SetScale3x3FromVector and RotateZ: RotateZ's row i of (a, b) is
    // (c a + (-s) b, c b + s a); here each sum has a zero term. Rows (x0, x1, 0), (y0, y1, 0),
    // (z0, z1, sz).
    double x0 = sx;
    double x1 = 0.0;
    double y0 = 0.0;
    double y1 = sy;
    double z0 = 0.0;
    double z1 = 0.0;
    if (!(theta == 0.0f)) {
        const double c = math::extended::Cos(theta);
        const double s = math::extended::Sin(theta);
        const double ns = -s;
        const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
        x0 = f(c * sx + ns * 0.0);
        x1 = f(c * 0.0 + s * sx);
        y0 = f(c * 0.0 + ns * sy);
        y1 = f(c * sy + s * 0.0);
        z0 = f(c * 0.0 + ns * 0.0);
        z1 = f(c * 0.0 + s * 0.0);
    }
    const double z2 = sz;
    const auto& C = camera.c;
    double sum[3][3];
    for (int j = 0; j < 3; ++j) {
        sum[0][j] = x0 * C[0][j] + x1 * C[1][j] + 0.0 * C[2][j];
        sum[1][j] = y0 * C[0][j] + y1 * C[1][j] + 0.0 * C[2][j];
        sum[2][j] = z0 * C[0][j] + z1 * C[1][j] + z2 * C[2][j];
    }
    // With finite values, a sum of one non-zero product (an unturned roll or camera) is exact.
    bool same = (theta == 0.0f || camera.axisAligned) && AllFinite(sx, sy, sz, theta);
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
    ScaleRollCameraExtended(scale, theta, camera.camera, rows);
}

}  // namespace pfx::draw
