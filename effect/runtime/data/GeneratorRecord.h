#pragma once

// The generator fields of group and emitter records and the capacities and end frames built
// from them. Values come from files: products are taken in 64 or 128 bits or doubles and converted
// back saturating; a zero burst period, a zero life x last key or a NaN gives no capacity
// (the instance is refused). The emitter-simulation code extends these accessors.

#include <cstdint>
#include <optional>

#include "effect/runtime/fxsln/Image.h"

namespace pfx::res {

// A key of a float curve (20 bytes in the image).
struct CurveKey {
    std::int32_t interpolation = 0;
    float tangentIn = 0.0f;
    float tangentOut = 0.0f;
    float value = 0.0f;
    float time = 0.0f;
};
inline constexpr std::uint32_t kCurveKeyBytes = 20;

struct GeneratorFields {
    std::int32_t flags = 0;
    std::int32_t startDelay = 0, startDelaySpread = 0;
    std::int32_t life = 0, lifeSpread = 0;
    std::int32_t emissionMode = 0;
    std::int32_t burstCount = 0, burstLength = 0;
    bool endlessBursts = false;
    std::int32_t burstRepeat = 0;
    std::int32_t burstWait = 0, burstWaitSpread = 0;
    bool endlessCurve = false;
    std::int32_t curveLoops = 0;
    std::int32_t curveKeyCount = 0;
    std::uint32_t curveKeys = 0;  // file offset of the keys; 0 when none
};

// Where a record keeps its generator fields: the group's, the Stripe's, the other emitters'.
// Each start delay and life is followed by its spread.
struct GeneratorOffsets {
    std::uint32_t startDelay, life, emissionMode, burstCount, burstLength, endlessBursts, burstRepeat, burstWait,
        endlessCurve, curveLoops, burstCurve;
};
const GeneratorOffsets& GeneratorOffsetsOf(std::int32_t kind);

// The fields at the offsets of the record's kind (group, Stripe or the other emitters).
GeneratorFields ReadGenerator(const fxsln::Image& image, const fxsln::Image::Record& record);
CurveKey ReadCurveKey(const fxsln::Image& image, std::uint32_t keys, std::int32_t index);

}  // namespace pfx::res

namespace pfx::obj {

// Counts and end frames saturate here: larger ones cannot fit any instance anyway.
inline constexpr std::int64_t kCountLimit = 1ll << 40;

// Targets one generator can hold over a life L; nullopt when the fields are unusable.
std::optional<std::int64_t> IntervalCapacity(const res::GeneratorFields& g, std::int64_t L);
std::optional<std::int64_t> CurveCapacity(const fxsln::Image& image, const res::GeneratorFields& g, std::int64_t L);
// By emission mode (0 for modes that emit nothing).
std::optional<std::int64_t> CapacityForDuration(const fxsln::Image& image, const res::GeneratorFields& g,
                                                std::int64_t L);
// Whole frames; -1 endless.
std::int64_t GeneratorEndFrame(const fxsln::Image& image, const res::GeneratorFields& g);
// trunc(value) clamped into [0, limit]; NaN gives nullopt.
std::optional<std::int64_t> SaturatingTrunc(double value, std::int64_t limit);

}  // namespace pfx::obj
