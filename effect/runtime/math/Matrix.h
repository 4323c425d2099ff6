#pragma once

// 4 x 4 floats, row-major, row vectors: p' = p x M, rows 0-2 the images of the axes, row 3 the
// translation. The operations are static and work in place; callable from any thread.

#include "effect/runtime/math/Vector.h"

namespace pfx::math {

struct Matrix {
    // Element (r, c) is m[4r + c].
    float m[16];

    Matrix() { MakeIdentity(*this); }

    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }

    static void MakeIdentity(Matrix& M);
    static void SetIdentity(Matrix& M);
    static void Set(Matrix& M, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                    float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    // Row 3 := (x, y, z, 1).
    static void SetTranslationRow(Matrix& M, float x, float y, float z);
    static void SetTranslationRowFromVector(const Vector& v, Matrix& M);
    // Rows 0-2 := diag(x, y, z); row 3 untouched.
    static void SetScale3x3(Matrix& M, float x, float y, float z);
    static void SetScale3x3FromVector(const Vector& v, Matrix& M);
    // Rows 0-2 only; an angle of exactly 0 writes the identity rows without sine or cosine.
    static void MakeRotationX(float angle, Matrix& M);
    static void MakeRotationY(float angle, Matrix& M);
    static void MakeRotationZ(float angle, Matrix& M);
    // The axis is not normalised; rows 0-2 only.
    static void MakeRotationAxis(float angle, const Vector& axis, Matrix& M);
    static void LookAt(Matrix& M, const Vector& eye, const Vector& target, const Vector& up);

    // dst = L x R through a temporary: dst may be L or R.
    static void Multiply(Matrix& dst, const Matrix& L, const Matrix& R);
    // dst = L x R written straight into dst, which must be neither L nor R.
    static void MultiplyTo(Matrix& dst, const Matrix& L, const Matrix& R);
    // Upper 3 x 3 of M := M3 x R3.
    static void Multiply3x3(Matrix& M, const Matrix& R);
    static void Translate(Matrix& M, float x, float y, float z);
    static void Scale(Matrix& M, float x, float y, float z);
    static void RotateAxis(Matrix& M, const Vector& axis, float angle);
    // Turn the upper 3 x 3 only: row 3 and column 3 stay.
    static void RotateX(float angle, Matrix& M);
    static void RotateY(float angle, Matrix& M);
    static void RotateZ(float angle, Matrix& M);
    // Each step is skipped when its angle is exactly 0.
    static void RotateXYZ(Matrix& M, float ax, float ay, float az);
    static void RotateZXY(Matrix& M, float ax, float ay, float az);
    static Matrix& RotateEulerXYZ(const Vector& v, Matrix& M);
    static Matrix& RotateEulerZXY(const Vector& v, Matrix& M);
    // (|row 0|, |row 1|, |row 2|, 1) over x, y, z.
    static Vector GetScale(const Matrix& M);
    static void Transpose(Matrix& M);
    // A determinant of exactly 0 gives the identity.
    static void Inverse(Matrix& M);
};

// p x M for the row vector p with all four components.
inline Vector TransformRow(const Vector& p, const Matrix& M)
{
    return Vector{p.x * M.m[0] + p.y * M.m[4] + p.z * M.m[8] + p.w * M.m[12],
                  p.x * M.m[1] + p.y * M.m[5] + p.z * M.m[9] + p.w * M.m[13],
                  p.x * M.m[2] + p.y * M.m[6] + p.z * M.m[10] + p.w * M.m[14],
                  p.x * M.m[3] + p.y * M.m[7] + p.z * M.m[11] + p.w * M.m[15]};
}

}  // namespace pfx::math
