#pragma once

// Key curves of effect records: a float curve (20-byte keys) and a vector curve (56-byte
// keys), read in place from the relocated image. A curve whose keys do not fit the data area
// reads as a curve without keys. Evaluation allocates nothing and has no side effect; the
// randomised forms move each key's value by a per-target amount drawn from a generator
// seeded from the key and the target, so a target sees the same curve all its life.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::res {

inline constexpr std::uint32_t kFloatKeyBytes = 20;
inline constexpr std::uint32_t kVectorKeyBytes = 56;

class FloatCurve {
public:
    FloatCurve() = default;
    // The curve record at field (key count) and field + 4 (the keys' data offset).
    FloatCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field);

    std::int32_t KeyCount() const { return count_; }
    float Evaluate(float t) const;
    // Key values drawn in [value - spread, value + spread) per target.
    float EvaluateRandomised(std::uint32_t target, float t, float spread) const;

private:
    float Time(std::int32_t i) const;
    float Value(std::int32_t i) const;
    std::uint32_t KeyIdentity(std::int32_t i) const { return offset_ + kFloatKeyBytes * static_cast<std::uint32_t>(i); }
    template <class ValueOf>
    float Interpolate(float t, ValueOf&& valueOf) const;

    const std::uint8_t* keys_ = nullptr;
    std::int32_t count_ = 0;
    std::uint32_t offset_ = 0;  // file offset of the keys: the key identities
};

class VectorCurve {
public:
    VectorCurve() = default;
    VectorCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field);

    std::int32_t KeyCount() const { return count_; }
    math::Vector Evaluate(float t) const;
    math::Vector EvaluateRandomised(std::uint32_t target, float t, const math::Vector& spread) const;
    // One random factor per key for x, y and z.
    math::Vector EvaluateRandomisedUniform(std::uint32_t target, float t, const math::Vector& spread) const;

private:
    float Time(std::int32_t i) const;
    math::Vector Value(std::int32_t i) const;
    std::uint32_t KeyIdentity(std::int32_t i) const { return offset_ + kVectorKeyBytes * static_cast<std::uint32_t>(i); }
    template <class ValueOf>
    math::Vector Interpolate(float t, ValueOf&& valueOf) const;

    const std::uint8_t* keys_ = nullptr;
    std::int32_t count_ = 0;
    std::uint32_t offset_ = 0;
};

// One segment value by interpolation kind (0 step, 1 linear, 2 and 3 Hermite, 4 cubic Bezier;
// others hold the earlier value).
float InterpolateSegment(std::int32_t kind, float d, float a, float b, float hermiteStart, float hermiteEnd,
                         float bezierStart, float bezierEnd);

}  // namespace pfx::res
