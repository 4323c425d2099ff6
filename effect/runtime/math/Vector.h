#pragma once

// Four floats: points carry w = 1, directions w = 0. Most operations touch x, y, z only.
// Plain functions, callable from any thread.

namespace pfx::math {

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Read by the model draw; (0, 0, 0, 1) for the whole run.
extern const Vector kZeroPointA;
extern const Vector kZeroPointB;

// Degrees to radians with the single-precision factor 0.017453292 (bits 0x3C8EFA35).
inline constexpr float kDegToRad = 0.017453292f;

void SetZeroPoint(Vector& v);
void SetVector4(Vector& v, float x, float y, float z, float w);
// Unchanged when the length is 0; w unchanged.
Vector& Normalize3(Vector& v);
void SetLength3(Vector& v, float length);
// out.w = 1.
void Cross3(Vector& out, const Vector& a, const Vector& b);
float Dot3(const Vector& a, const Vector& b);
float Length3(const Vector& a);
void Add3InPlace(Vector& a, const Vector& b);
Vector& Add3(Vector& out, const Vector& a, const Vector& b);
void Mul3InPlace(Vector& a, const Vector& b);
Vector& Mul3(Vector& out, const Vector& a, const Vector& b);
// out.w = 1.
void Sub3(Vector& out, const Vector& a, const Vector& b);
// x, y, z that are not >= 0 (negative or NaN) become 0; w = 1.
void ClampNonNegative3(Vector& v);
bool Equal4(const Vector& a, const Vector& b);
bool IsZeroPoint(const Vector& v);
void SinCos(float angle, float& outSin, float& outCos);
// Small operations of the node code.
void SetZeroVector4(Vector& v);
float Reciprocal(float x);
// Decided by the sign of a - b: a - b >= 0 picks b for Min and a for Max; otherwise (a NaN
// difference included) Min gives a and Max b.
float Min(float a, float b);
float Max(float a, float b);
float GetY(const Vector& v);
// Each component clamped to [0, 1]; NaN becomes 0.
void Saturate4(Vector& v);
float DegToRad(float degrees);
// x, y and z from degrees to radians; w kept.
Vector DegToRad3(Vector v);

}  // namespace pfx::math
