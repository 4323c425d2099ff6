/*
 * Evaluates model curves at a time in seconds, reading keys straight from the image bytes. Both
 * evaluators share ReadKey for the 96-byte key layout and FindSegment for the pair of keys around
 * t, and both clamp to the first or last key outside them. The scalar path hands the pair to
 * Interpolate. The matrix path copies a whole key for step segments and otherwise interpolates
 * each of the 16 elements linearly. F32 returns 0 for reads past the file, so no key read leaves
 * the bytes.
 */
#include "effect/runtime/model/ModelCurve.h"

namespace pfx::model {

namespace {

// A key decoded from its record: kind at byte 0, the times and tangent values at bytes 12 to 28,
// and valueAt, the file offset of the value at byte 32. That value is one float for scalar curves
// and 16 floats for matrix curves.
struct Key {
    std::int32_t kind;
    float time, inTime, inValue, outTime, outValue;
    std::uint32_t valueAt;
};

Key ReadKey(const ModelImage& image, const CurveRecord& curve, std::int32_t index)
{
    // Keys begin 16 bytes after the curve record. For example, a curve at 1000 puts key 2 at 1000
    // + 16 + 2 * 96 = 1208, with its value at 1240.
    const std::uint32_t at = curve.offset + 16 + static_cast<std::uint32_t>(index) * ModelImage::kKeyBytes;
    return Key{image.I32(at),      image.F32(at + 12), image.F32(at + 16), image.F32(at + 20),
               image.F32(at + 24), image.F32(at + 28), at + 32};
}

// The segment of t: -1 before the first key, keyCount past the last, else the first key
// i >= 1 with t <= time(i).
std::int32_t FindSegment(const ModelImage& image, const CurveRecord& curve, float t)
{
    // With key times 0, 1 and 2: t = -0.5 gives -1, t = 1 gives 1, t = 1.5 gives 2, and t = 3
    // gives 3, the key count.
    if (t < ReadKey(image, curve, 0).time) {
        return -1;
    }
    for (std::int32_t i = 1; i < curve.keyCount; ++i) {
        if (t <= ReadKey(image, curve, i).time) {
            return i;
        }
    }
    return curve.keyCount;
}

float Interpolate(const Key& s, const Key& r, float vs, float vr, float t)
{
    const float a = s.time;
    const float b = r.time;
    const float span = b - a;
    // Step is tested before the zero-span check. Inside a segment t <= b, so the later value
    // appears only at t == b.
    if (s.kind == kKeyStep) {
        return t < b ? vs : vr;
    }
    // Two keys at the same time would divide by zero below, so the later key's value is returned
    // instead.
    if (span == 0.0f) {
        return vr;
    }
    const float u = (t - a) / span;
    switch (s.kind) {
    // For example, vs = 2, vr = 6, a = 1, b = 3 and t = 2 give 2 + 4 * 1 / 2 = 4.
    case kKeyLinear: {
        const float delta = vr - vs;
        const float along = t - a;
        const float scaled = delta * along;
        return vs + scaled / span;
    }
    // Two stages. The time fraction u is pushed through a cubic Bezier in time, with control times
    // outTime and inTime, and renormalised to v. Then v drives a cubic Bezier in value, with
    // control values outValue and inValue.
    case kKeyBezier: {
        const float w = 1.0f - u;
        const float w2 = w * w;
        const float u2 = u * u;
        const float timeMapped = w2 * w * a + 3.0f * w2 * u * s.outTime + 3.0f * w * u2 * r.inTime + u2 * u * b;
        const float v = (timeMapped - a) / span;
        const float x = 1.0f - v;
        const float x2 = x * x;
        const float v2 = v * v;
        return x2 * x * vs + 3.0f * x2 * v * s.outValue + 3.0f * x * v2 * r.inValue + v2 * v * vr;
    }
    // The same two stages with the Hermite basis. In the time mapping, outTime and inTime are the
    // tangent terms. In the value, outValue and inValue are.
    case kKeyHermite: {
        auto basis = [](float p, float& h00, float& h10, float& h01, float& h11) {
            const float p2 = p * p;
            const float p3 = p2 * p;
            h00 = 2.0f * p3 - 3.0f * p2 + 1.0f;
            h10 = p3 - 2.0f * p2 + p;
            h01 = -2.0f * p3 + 3.0f * p2;
            h11 = p3 - p2;
        };
        float h00, h10, h01, h11;
        basis(u, h00, h10, h01, h11);
        const float timeMapped = h00 * a + h10 * s.outTime + h01 * b + h11 * r.inTime;
        const float v = (timeMapped - a) / span;
        basis(v, h00, h10, h01, h11);
        return h00 * vs + h10 * s.outValue + h01 * vr + h11 * r.inValue;
    }
    default: return 0.0f;
    }
}

}  // namespace

float EvaluateScalarCurve(const ModelImage& image, const CurveRecord& curve, float t)
{
    // A curve with no keys gives 0, and a single key gives its value for every t.
    if (curve.keyCount <= 0) {
        return 0.0f;
    }
    if (curve.keyCount == 1) {
        return image.F32(ReadKey(image, curve, 0).valueAt);
    }
    const std::int32_t i = FindSegment(image, curve, t);
    if (i < 0) {
        return image.F32(ReadKey(image, curve, 0).valueAt);
    }
    if (i >= curve.keyCount) {
        return image.F32(ReadKey(image, curve, curve.keyCount - 1).valueAt);
    }
    const Key s = ReadKey(image, curve, i - 1);
    const Key r = ReadKey(image, curve, i);
    return Interpolate(s, r, image.F32(s.valueAt), image.F32(r.valueAt), t);
}

math::Matrix& EvaluateMatrixCurve(const ModelImage& image, const CurveRecord& curve, math::Matrix& out, float t)
{
    // Copies the key's 16 floats in file order into out, so out.m[e] is element e of the key.
    auto copyKey = [&](std::int32_t index) -> math::Matrix& {
        const std::uint32_t at = ReadKey(image, curve, index).valueAt;
        for (std::uint32_t e = 0; e < 16; ++e) {
            out.m[e] = image.F32(at + 4 * e);
        }
        return out;
    };
    if (curve.keyCount <= 0) {
        math::Matrix::MakeIdentity(out);
        return out;
    }
    if (curve.keyCount == 1) {
        return copyKey(0);
    }
    const std::int32_t i = FindSegment(image, curve, t);
    if (i < 0) {
        return copyKey(0);
    }
    if (i >= curve.keyCount) {
        return copyKey(curve.keyCount - 1);
    }
    const Key s = ReadKey(image, curve, i - 1);
    const Key r = ReadKey(image, curve, i);
    // The earlier key is used until t reaches the later key's time exactly.
    if (s.kind == kKeyStep) {
        return copyKey(t < r.time ? i - 1 : i);
    }
    if (s.kind != kKeyLinear && s.kind != kKeyBezier && s.kind != kKeyHermite) {
        math::Matrix::MakeIdentity(out);
        return out;
    }
    // The copy is marked linear so that Bezier and Hermite segments blend each element linearly.
    // Their tangent values are not used.
    Key linear = s;
    linear.kind = kKeyLinear;
    for (std::uint32_t e = 0; e < 16; ++e) {
        out.m[e] = Interpolate(linear, r, image.F32(s.valueAt + 4 * e), image.F32(r.valueAt + 4 * e), t);
    }
    return out;
}

}  // namespace pfx::model
