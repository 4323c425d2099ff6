/*
 * Implements the Vector helpers. Most arithmetic writes x, y and z and keeps w, while Cross3, Sub3
 * and ClampNonNegative3 set w to 1 and Saturate4 clamps all four components. Square roots, dot and
 * cross terms, and sine and cosine go through the extended helpers.
 */
#include "effect/runtime/math/Vector.h"

#include "effect/runtime/math/Extended.h"

namespace pfx::math {

const Vector kZeroPointA{0.0f, 0.0f, 0.0f, 1.0f};
const Vector kZeroPointB{0.0f, 0.0f, 0.0f, 1.0f};

void SetZeroPoint(Vector& v) { v = Vector{0.0f, 0.0f, 0.0f, 1.0f}; }

void SetVector4(Vector& v, float x, float y, float z, float w) { v = Vector{x, y, z, w}; }

Vector& Normalize3(Vector& v)
{
    const float squared = Dot3(v, v);
    // A NaN squared length also fails this test and leaves v as it was. Example: (3, 4, 0) has
    // squared length 25, so each component is scaled by 0.2, giving (0.6, 0.8, 0).
    if (squared > 0.0f) {
        // One reciprocal, then three products.
        const float inverse = 1.0f / extended::Sqrt(squared);
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
    }
    return v;
}

void SetLength3(Vector& v, float length)
{
    const float squared = Dot3(v, v);
    // Example: (3, 4, 0) with length 10 gives factor 10 / 5 = 2 and (6, 8, 0). A zero vector stays
    // zero whatever length is asked for.
    if (squared > 0.0f) {
        const float factor = length / extended::Sqrt(squared);
        v.x *= factor;
        v.y *= factor;
        v.z *= factor;
    }
}

void Cross3(Vector& out, const Vector& a, const Vector& b)
{
    const Vector result{extended::Dot2(a.y, b.z, -a.z, b.y), extended::Dot2(a.z, b.x, -a.x, b.z),
                        extended::Dot2(a.x, b.y, -a.y, b.x), 1.0f};
    out = result;
}

float Dot3(const Vector& a, const Vector& b) { return extended::Dot3(a.x, b.x, a.y, b.y, a.z, b.z); }

float Length3(const Vector& a) { return extended::Sqrt(Dot3(a, a)); }

void Add3InPlace(Vector& a, const Vector& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

Vector& Add3(Vector& out, const Vector& a, const Vector& b)
{
    // All three sums are taken before out is written, so out may be a or b.
    const float x = a.x + b.x;
    const float y = a.y + b.y;
    const float z = a.z + b.z;
    out.x = x;
    out.y = y;
    out.z = z;
    return out;
}

void Mul3InPlace(Vector& a, const Vector& b)
{
    a.x *= b.x;
    a.y *= b.y;
    a.z *= b.z;
}

Vector& Mul3(Vector& out, const Vector& a, const Vector& b)
{
    const float x = a.x * b.x;
    const float y = a.y * b.y;
    const float z = a.z * b.z;
    out.x = x;
    out.y = y;
    out.z = z;
    return out;
}

void Sub3(Vector& out, const Vector& a, const Vector& b)
{
    out = Vector{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}

void ClampNonNegative3(Vector& v)
{
    if (!(v.x >= 0.0f)) {
        v.x = 0.0f;
    }
    if (!(v.y >= 0.0f)) {
        v.y = 0.0f;
    }
    if (!(v.z >= 0.0f)) {
        v.z = 0.0f;
    }
    v.w = 1.0f;
}

bool Equal4(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

bool IsZeroPoint(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 1.0f; }

void SinCos(float angle, float& outSin, float& outCos) { extended::SinCos(angle, outSin, outCos); }

float DegToRad(float degrees) { return degrees * kDegToRad; }

// v arrives by value, so the caller's vector is unchanged. Example: (180, 90, 0) becomes about
// (3.1415927, 1.5707964, 0).
Vector DegToRad3(Vector v)
{
    v.x *= kDegToRad;
    v.y *= kDegToRad;
    v.z *= kDegToRad;
    return v;
}

void SetZeroVector4(Vector& v) { v = Vector{0.0f, 0.0f, 0.0f, 0.0f}; }

float Reciprocal(float x) { return 1.0f / x; }

// Example: Min(3, 5) computes -2, which fails the test, so it returns a = 3; Max(3, 5) returns b =
// 5.
float Min(float a, float b) { return a - b >= 0.0f ? b : a; }

float Max(float a, float b) { return a - b >= 0.0f ? a : b; }

float GetY(const Vector& v) { return v.y; }

void Saturate4(Vector& v)
{
    const auto saturate = [](float c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; };
    v = Vector{saturate(v.x), saturate(v.y), saturate(v.z), saturate(v.w)};
}

}  // namespace pfx::math
