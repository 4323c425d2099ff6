#pragma once

// Key curves of effect records: a float curve (20-byte keys) and a vector curve (56-byte
// keys), read in place from the relocated image. A curve whose keys do not fit the data area
// reads as a curve without keys. Evaluation allocates nothing and has no side effect; the
// randomised forms move each key's value by a per-target amount drawn from a generator
// seeded from the key and the target, so a target sees the same curve all its life.

#include <cstdint>
#include <cstring>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::res {

inline constexpr std::uint32_t kFloatKeyBytes = 20;
inline constexpr std::uint32_t kVectorKeyBytes = 56;

struct LinearFloatSegment;
struct LinearVectorSegment;

class FloatCurve {
public:
    FloatCurve() = default;
    // The curve record at field (key count) and field + 4 (the keys' data offset).
    FloatCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field);

    std::int32_t KeyCount() const { return count_; }
    float Evaluate(float t) const;
    // Key values drawn in [value - spread, value + spread) per target.
    float EvaluateRandomised(std::uint32_t target, float t, float spread) const
    {
        return spread == 0.0f && finite_ ? EvaluateCentres(t) : EvaluateDrawn(target, t, spread);
    }
    // Whether EvaluateRandomised(_, t, spread) is one linear segment for every target; if so
    // segment is set to it.
    bool AsLinearSegment(float spread, LinearFloatSegment& segment) const;

private:
    // Without spread every key's draw is its value (+0 for -0) when the values are finite.
    float EvaluateCentres(float t) const;
    float EvaluateDrawn(std::uint32_t target, float t, float spread) const;
    float Time(std::int32_t i) const;
    float Value(std::int32_t i) const;
    std::uint32_t KeyIdentity(std::int32_t i) const { return offset_ + kFloatKeyBytes * static_cast<std::uint32_t>(i); }
    template <class ValueOf>
    float Interpolate(float t, ValueOf&& valueOf) const;

    const std::uint8_t* keys_ = nullptr;
    std::int32_t count_ = 0;
    std::uint32_t offset_ = 0;  // file offset of the keys: the key identities
    bool finite_ = true;  // every key value is finite
    bool linear_ = false;  // every segment is linear
};

class VectorCurve {
public:
    VectorCurve() = default;
    VectorCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field);

    std::int32_t KeyCount() const { return count_; }
    math::Vector Evaluate(float t) const;
    math::Vector EvaluateRandomised(std::uint32_t target, float t, const math::Vector& spread) const
    {
        return spread.x == 0.0f && spread.y == 0.0f && spread.z == 0.0f && finite_ ? EvaluateCentres(t)
                                                                                  : EvaluateDrawn(target, t, spread);
    }
    // One random factor per key for x, y and z.
    math::Vector EvaluateRandomisedUniform(std::uint32_t target, float t, const math::Vector& spread) const;
    // Whether EvaluateRandomised(_, t, spread) is one linear segment for every target; if so
    // segment is set to it.
    bool AsLinearSegment(const math::Vector& spread, LinearVectorSegment& segment) const;

private:
    // Without spread every key's draw is its value (+0 for -0, w 1) when x, y and z are finite.
    math::Vector EvaluateCentres(float t) const;
    math::Vector EvaluateDrawn(std::uint32_t target, float t, const math::Vector& spread) const;
    float Time(std::int32_t i) const;
    math::Vector Value(std::int32_t i) const;
    std::uint32_t KeyIdentity(std::int32_t i) const { return offset_ + kVectorKeyBytes * static_cast<std::uint32_t>(i); }
    template <class ValueOf>
    math::Vector Interpolate(float t, ValueOf&& valueOf) const;

    const std::uint8_t* keys_ = nullptr;
    std::int32_t count_ = 0;
    std::uint32_t offset_ = 0;
    bool finite_ = true;  // x, y and z of every key are finite
    bool linear_ = false;  // every segment of x, y and z is linear
};

// One segment value by interpolation kind (0 step, 1 linear, 2 and 3 Hermite, 4 cubic Bezier;
// others hold the earlier value).
inline float InterpolateSegment(std::int32_t kind, float d, float a, float b, float hermiteStart, float hermiteEnd,
                                float bezierStart, float bezierEnd)
{
    switch (kind) {
    case 0: return d < 1.0f ? a : b;
    case 1: return a + (b - a) * d;
    case 2:
    case 3: {
        const float d2 = d * d;
        const float d3 = d2 * d;
        return (2.0f * d3 - 3.0f * d2 + 1.0f) * a + (3.0f * d2 - 2.0f * d3) * b + (d3 - 2.0f * d2 + d) * hermiteStart +
               (d3 - d2) * hermiteEnd;
    }
    case 4: {
        const float e = 1.0f - d;
        return e * e * e * a + 3.0f * e * e * d * bezierStart + 3.0f * e * d * d * bezierEnd + d * d * d * b;
    }
    default: return a;
    }
}

// Curves are evaluated for every live primitive each step, so the key reads and the search
// are inline.
namespace curve {

inline float F32At(const std::uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline std::int32_t I32At(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The first key in [1, count - 1) whose time is not less than t, by halving; the caller has
// already clamped t to the inside of the curve.
template <class TimeOf>
std::int32_t FirstKeyNotBefore(std::int32_t count, float t, TimeOf&& timeOf)
{
    std::int32_t lo = 0;
    std::int32_t hi = count - 1;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (timeOf(mid) < t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < 1 ? 1 : lo;
}

inline float SegmentFraction(float t, float start, float end)
{
    const float span = end - start;
    return span == 0.0f ? 0.0f : (t - start) / span;
}

// Where t lies on a curve of count keys: at or beyond an end key i (whole(i)), or inside the
// segment from key e to e + 1, d of the way along (segment(e, d)).
template <class TimeOf, class Whole, class Segment>
[[gnu::always_inline]] inline auto Locate(std::int32_t count, float t, TimeOf&& timeOf, Whole&& whole, Segment&& segment)
{
    if (t <= timeOf(0)) {
        return whole(0);
    }
    // One key and a NaN time pass both tests above: there is no segment to read.
    if (count < 2 || t >= timeOf(count - 1)) {
        return whole(count - 1);
    }
    const std::int32_t k = FirstKeyNotBefore(count, t, timeOf);
    return segment(k - 1, SegmentFraction(t, timeOf(k - 1), timeOf(k)));
}

}  // namespace curve

// A curve without spread made of one linear segment, its keys taken apart once so that a step
// evaluating it for many targets reads no key bytes; At(t) gives the curve's bits (the end
// values before and after the segment, +0 for -0).
struct LinearFloatSegment {
    float start = 0.0f, end = 0.0f;
    float from = 0.0f, to = 0.0f, change = 0.0f;  // change = to - from

    float At(float t) const
    {
        if (t <= start) {
            return from;
        }
        if (t >= end) {
            return to;
        }
        return from + change * curve::SegmentFraction(t, start, end);
    }
};

struct LinearVectorSegment {
    float start = 0.0f, end = 0.0f;
    math::Vector from, to, change;  // w 1; change = to - from

    math::Vector At(float t) const
    {
        if (t <= start) {
            return from;
        }
        if (t >= end) {
            return to;
        }
        const float d = curve::SegmentFraction(t, start, end);
        return math::Vector{from.x + change.x * d, from.y + change.y * d, from.z + change.z * d, 1.0f};
    }
};

inline float FloatCurve::Time(std::int32_t i) const
{
    return curve::F32At(keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(i) + 16);
}

inline float FloatCurve::Value(std::int32_t i) const
{
    return curve::F32At(keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(i) + 12);
}

template <class ValueOf>
float FloatCurve::Interpolate(float t, ValueOf&& valueOf) const
{
    return curve::Locate(
        count_, t, [this](std::int32_t i) { return Time(i); }, valueOf,
        [&](std::int32_t e, float d) {
            const std::uint8_t* early = keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(e);
            const std::uint8_t* late = early + kFloatKeyBytes;
            const float a = valueOf(e);
            const float b = valueOf(e + 1);
            if (linear_) {
                return a + (b - a) * d;
            }
            return InterpolateSegment(curve::I32At(early), d, a, b, curve::F32At(early + 4), curve::F32At(late + 8),
                                      curve::F32At(early + 8), curve::F32At(late + 4));
        });
}

inline float FloatCurve::EvaluateCentres(float t) const
{
    if (count_ == 0) {
        return 0.0f;
    }
    return Interpolate(t, [this](std::int32_t i) { return Value(i) + 0.0f; });
}

inline bool FloatCurve::AsLinearSegment(float spread, LinearFloatSegment& segment) const
{
    if (count_ != 2 || !linear_ || !(spread == 0.0f && finite_)) {
        return false;
    }
    segment.start = Time(0);
    segment.end = Time(1);
    segment.from = Value(0) + 0.0f;
    segment.to = Value(1) + 0.0f;
    segment.change = segment.to - segment.from;
    return true;
}

inline float VectorCurve::Time(std::int32_t i) const
{
    return curve::F32At(keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(i) + 52);
}

inline math::Vector VectorCurve::Value(std::int32_t i) const
{
    const std::uint8_t* key = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(i);
    return math::Vector{curve::F32At(key + 36), curve::F32At(key + 40), curve::F32At(key + 44), curve::F32At(key + 48)};
}

template <class ValueOf>
math::Vector VectorCurve::Interpolate(float t, ValueOf&& valueOf) const
{
    return curve::Locate(
        count_, t, [this](std::int32_t i) { return Time(i); }, valueOf,
        [&](std::int32_t e, float d) {
            const std::uint8_t* early = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(e);
            const std::uint8_t* late = early + kVectorKeyBytes;
            const math::Vector a = valueOf(e);
            const math::Vector b = valueOf(e + 1);
            if (linear_) {
                // The common fade: the linear case of InterpolateSegment without its dispatch.
                return math::Vector{a.x + (b.x - a.x) * d, a.y + (b.y - a.y) * d, a.z + (b.z - a.z) * d, 1.0f};
            }
            // Component by component in registers (no array to pass through memory).
            const auto segment = [&](std::uint32_t at, float from, float to) {
                return InterpolateSegment(curve::I32At(early + at), d, from, to, curve::F32At(early + at + 4),
                                          curve::F32At(late + at + 8), curve::F32At(early + at + 8),
                                          curve::F32At(late + at + 4));
            };
            const float x = segment(0, a.x, b.x);
            const float y = segment(12, a.y, b.y);
            const float z = segment(24, a.z, b.z);
            return math::Vector{x, y, z, 1.0f};
        });
}

inline math::Vector VectorCurve::EvaluateCentres(float t) const
{
    if (count_ == 0) {
        return math::Vector{0, 0, 0, 1.0f};
    }
    return Interpolate(t, [this](std::int32_t i) {
        const math::Vector v = Value(i);
        return math::Vector{v.x + 0.0f, v.y + 0.0f, v.z + 0.0f, 1.0f};
    });
}

inline bool VectorCurve::AsLinearSegment(const math::Vector& spread, LinearVectorSegment& segment) const
{
    if (count_ != 2 || !linear_ || !(spread.x == 0.0f && spread.y == 0.0f && spread.z == 0.0f && finite_)) {
        return false;
    }
    const math::Vector a = Value(0);
    const math::Vector b = Value(1);
    segment.start = Time(0);
    segment.end = Time(1);
    segment.from = math::Vector{a.x + 0.0f, a.y + 0.0f, a.z + 0.0f, 1.0f};
    segment.to = math::Vector{b.x + 0.0f, b.y + 0.0f, b.z + 0.0f, 1.0f};
    segment.change = math::Vector{segment.to.x - segment.from.x, segment.to.y - segment.from.y,
                                  segment.to.z - segment.from.z, 1.0f};
    return true;
}

}  // namespace pfx::res
