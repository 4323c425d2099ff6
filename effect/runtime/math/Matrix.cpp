/*
 * Builds and combines 4x4 float matrices whose translation sits in m[12] to m[14]. The in-place
 * compositions (Translate, Scale, RotateAxis, Rotate*) post-multiply, so M becomes M times the new
 * factor. Products, rotations and the inverse are summed in long double, or through the Extended.h
 * helpers, and rounded to float at the end. The helpers that write three rows leave row 3 alone,
 * so a translation set earlier survives them.
 */
#include "effect/runtime/math/Matrix.h"

#include <cstring>

#include "effect/runtime/math/Extended.h"
#include "host/d3d9/MatrixAdjugate.h"

namespace pfx::math {
namespace {

using extended::Dot2;

// The full four-term sum stays in long double; MultiplyTo rounds it to float once.
long double Product4(const Matrix& L, const Matrix& R, int i, int j)
{
    long double sum = 0.0L;
    for (int k = 0; k < 4; ++k) {
        sum += static_cast<long double>(L.At(i, k)) * R.At(k, j);
    }
    return sum;
}

void SetRows3(Matrix& M, float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2)
{
    // Writes only m[0] to m[11], zeroing column 3 of rows 0 to 2; row 3 keeps whatever it held.
    const float rows[12] = {a0, a1, a2, 0.0f, b0, b1, b2, 0.0f, c0, c1, c2, 0.0f};
    std::memcpy(M.m, rows, sizeof(rows));
}

void SetIdentityRows3(Matrix& M) { SetRows3(M, 1, 0, 0, 0, 1, 0, 0, 0, 1); }

}  // namespace

void Matrix::MakeIdentity(Matrix& M)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(M.m, kIdentity, sizeof(kIdentity));
}

void Matrix::SetIdentity(Matrix& M) { MakeIdentity(M); }

void Matrix::Set(Matrix& M, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                 float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
{
    const float values[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    std::memcpy(M.m, values, sizeof(values));
}

void Matrix::SetTranslationRow(Matrix& M, float x, float y, float z)
{
    // Only row 3 changes; the 3x3 block keeps its rotation and scale.
    M.m[12] = x;
    M.m[13] = y;
    M.m[14] = z;
    M.m[15] = 1.0f;
}

void Matrix::SetTranslationRowFromVector(const Vector& v, Matrix& M) { SetTranslationRow(M, v.x, v.y, v.z); }

void Matrix::SetScale3x3(Matrix& M, float x, float y, float z) { SetRows3(M, x, 0, 0, 0, y, 0, 0, 0, z); }

void Matrix::SetScale3x3FromVector(const Vector& v, Matrix& M) { SetScale3x3(M, v.x, v.y, v.z); }

void Matrix::MakeRotationX(float angle, Matrix& M)
{
    // An angle of exactly 0 skips the sine and cosine and gives exact identity rows. As with the
    // other row builders, row 3 is not touched.
    if (angle == 0.0f) {
        SetIdentityRows3(M);
        return;
    }
    float s;
    float c;
    SinCos(angle, s, c);
    SetRows3(M, 1, 0, 0, 0, c, s, 0, -s, c);
}

void Matrix::MakeRotationY(float angle, Matrix& M)
{
    if (angle == 0.0f) {
        SetIdentityRows3(M);
        return;
    }
    float s;
    float c;
    SinCos(angle, s, c);
    SetRows3(M, c, 0, -s, 0, 1, 0, s, 0, c);
}

void Matrix::MakeRotationZ(float angle, Matrix& M)
{
    if (angle == 0.0f) {
        SetIdentityRows3(M);
        return;
    }
    float s;
    float c;
    SinCos(angle, s, c);
    SetRows3(M, c, s, 0, -s, c, 0, 0, 0, 1);
}

void Matrix::MakeRotationAxis(float angle, const Vector& axis, Matrix& M)
{
    float s;
    float c;
    SinCos(angle, s, c);
    // Axis-angle terms are built in long double from the float sine and cosine, and each element
    // is rounded once. The axis is used as given. About z (0,0,1) at a quarter turn, row 0 comes
    // out near (0, 1, 0).
    const long double t = 1.0L - c;
    const long double x = axis.x;
    const long double y = axis.y;
    const long double z = axis.z;
    const auto f = [](long double value) { return static_cast<float>(value); };
    SetRows3(M, f(t * x * x + c), f(t * x * y + s * z), f(t * x * z - s * y),  //
             f(t * x * y - s * z), f(t * y * y + c), f(t * y * z + s * x),     //
             f(t * x * z + s * y), f(t * y * z - s * x), f(t * z * z + c));
}

void Matrix::LookAt(Matrix& M, const Vector& eye, const Vector& target, const Vector& up)
{
    Vector z;
    // z points from target to eye, x = up × z and y = z × x. The basis goes into the columns and
    // row 3 holds minus eye dotted with each axis, so the eye maps to the origin.
    Sub3(z, eye, target);
    Normalize3(z);
    Vector x;
    Cross3(x, up, z);
    Normalize3(x);
    Vector y;
    Cross3(y, z, x);
    Set(M, x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -Dot3(eye, x), -Dot3(eye, y),
        -Dot3(eye, z), 1.0f);
}

void Matrix::Multiply(Matrix& dst, const Matrix& L, const Matrix& R)
{
    // The temporary lets dst be the same matrix as L or R, as Translate, Scale and RotateAxis
    // need.
    Matrix product;
    MultiplyTo(product, L, R);
    dst = product;
}

void Matrix::MultiplyTo(Matrix& dst, const Matrix& L, const Matrix& R)
{
    // Writes dst while still reading L and R, so dst must not alias either one; Multiply covers
    // that case.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            dst.At(i, j) = static_cast<float>(Product4(L, R, i, j));
        }
    }
}

void Matrix::Multiply3x3(Matrix& M, const Matrix& R)
{
    // Only the 3x3 blocks take part: row 3 and column 3 of M stay as they were, and those of R are
    // ignored.
    float result[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            result[i][j] = extended::Dot3(M.At(i, 0), R.At(0, j), M.At(i, 1), R.At(1, j), M.At(i, 2), R.At(2, j));
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            M.At(i, j) = result[i][j];
        }
    }
}

void Matrix::Translate(Matrix& M, float x, float y, float z)
{
    Matrix T;
    SetTranslationRow(T, x, y, z);
    // Post-multiplies, so the offset is applied after M's existing transform for row vectors.
    Multiply(M, M, T);
}

void Matrix::Scale(Matrix& M, float x, float y, float z)
{
    Matrix S;
    SetScale3x3(S, x, y, z);
    Multiply(M, M, S);
}

void Matrix::RotateAxis(Matrix& M, const Vector& axis, float angle)
{
    Matrix R;
    MakeRotationAxis(angle, axis, R);
    Multiply(M, M, R);
}

// Post-multiplies the 3x3 block by the X rotation rows (1,0,0), (0,c,s), (0,-s,c) in place. Only
// columns 1 and 2 of rows 0 to 2 change, each by one Dot2 rounding, and row 3 is kept.
void Matrix::RotateX(float angle, Matrix& M)
{
    float s;
    float c;
    SinCos(angle, s, c);
    for (int i = 0; i < 3; ++i) {
        const float a = M.At(i, 1);
        const float b = M.At(i, 2);
        M.At(i, 1) = Dot2(c, a, -s, b);
        M.At(i, 2) = Dot2(s, a, c, b);
    }
}

// The same in-place product for the Y rotation rows (c,0,-s), (0,1,0), (s,0,c), changing columns 0
// and 2.
void Matrix::RotateY(float angle, Matrix& M)
{
    float s;
    float c;
    SinCos(angle, s, c);
    for (int i = 0; i < 3; ++i) {
        const float a = M.At(i, 0);
        const float b = M.At(i, 2);
        M.At(i, 0) = Dot2(c, a, s, b);
        M.At(i, 2) = Dot2(c, b, -s, a);
    }
}

// The same for the Z rotation rows (c,s,0), (-s,c,0), (0,0,1), changing columns 0 and 1.
void Matrix::RotateZ(float angle, Matrix& M)
{
    float s;
    float c;
    SinCos(angle, s, c);
    for (int i = 0; i < 3; ++i) {
        const float a = M.At(i, 0);
        const float b = M.At(i, 1);
        M.At(i, 0) = Dot2(c, a, -s, b);
        M.At(i, 1) = Dot2(c, b, s, a);
    }
}

void Matrix::RotateXYZ(Matrix& M, float ax, float ay, float az)
{
    // Zero angles are skipped, so (0, a, 0) does only the Y rotation. Each remaining rotation
    // post-multiplies in the order X, Y, Z.
    if (ax != 0.0f) {
        RotateX(ax, M);
    }
    if (ay != 0.0f) {
        RotateY(ay, M);
    }
    if (az != 0.0f) {
        RotateZ(az, M);
    }
}

void Matrix::RotateZXY(Matrix& M, float ax, float ay, float az)
{
    // Same components as RotateXYZ, applied in the order Z, X, Y.
    if (az != 0.0f) {
        RotateZ(az, M);
    }
    if (ax != 0.0f) {
        RotateX(ax, M);
    }
    if (ay != 0.0f) {
        RotateY(ay, M);
    }
}

Matrix& Matrix::RotateEulerXYZ(const Vector& v, Matrix& M)
{
    RotateXYZ(M, v.x, v.y, v.z);
    return M;
}

Matrix& Matrix::RotateEulerZXY(const Vector& v, Matrix& M)
{
    RotateZXY(M, v.x, v.y, v.z);
    return M;
}

Vector Matrix::GetScale(const Matrix& M)
{
    Vector scale{0.0f, 0.0f, 0.0f, 1.0f};
    float* out[3] = {&scale.x, &scale.y, &scale.z};
    // Each of rows 0 to 2 gives its length, with w set to 1. Rows scaled by 2, 3 and 4 give (2, 3,
    // 4).
    for (int i = 0; i < 3; ++i) {
        const Vector row{M.At(i, 0), M.At(i, 1), M.At(i, 2), 0.0f};
        *out[i] = Length3(row);
    }
    return scale;
}

void Matrix::Transpose(Matrix& M)
{
    for (int i = 0; i < 4; ++i) {
        // Swaps each pair above and below the diagonal in place, translation row included.
        for (int j = i + 1; j < 4; ++j) {
            const float t = M.At(i, j);
            M.At(i, j) = M.At(j, i);
            M.At(j, i) = t;
        }
    }
}

void Matrix::Inverse(Matrix& M)
{
    // The adjugate by cofactor expansion, in long double; each element rounded once.
    using E = long double;
    E a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = M.m[i];
    }
    E inv[16];
    // MatrixAdjugate fills inv with the adjugate and returns the determinant.
    const E expanded = Host::MatrixAdjugate(a, inv);
    const float determinant = static_cast<float>(expanded);
    // A determinant that is 0 once rounded to float, including a tiny long double value, resets M
    // to identity instead of dividing.
    if (determinant == 0.0f) {
        MakeIdentity(M);
        return;
    }
    const float reciprocal = 1.0f / determinant;
    for (int i = 0; i < 16; ++i) {
        // For diag(2, 2, 2, 1) the determinant is 8 and the adjugate diag(4, 4, 4, 8); with
        // reciprocal 0.125 the result is diag(0.5, 0.5, 0.5, 1).
        M.m[i] = static_cast<float>(inv[i]) * reciprocal;
    }
}

}  // namespace pfx::math
