/*
 * Reads a group's or emitter's generator fields from its record, then derives how many targets it
 * can hold over a life and the frame its emission ends. ReadGenerator picks offsets by record
 * kind. The curve keys stay in the image and are read one by one through ReadCurveKey by the
 * capacity and end-frame code. Capacity dispatches on emission mode, either bursts at intervals or
 * a key curve. nullopt marks unusable fields, while counts saturate at kCountLimit.
 */
#include "effect/runtime/data/GeneratorRecord.h"

#include <algorithm>
#include <cmath>

namespace pfx::res {
const GeneratorOffsets& GeneratorOffsetsOf(std::int32_t kind)
{
    // The group fields start at 56, and the Stripe's and the other emitters' at 60. The Stripe's
    // emission block sits 4 bytes before the other emitters'.
    static const GeneratorOffsets group{56, 64, 96, 108, 112, 116, 120, 124, 132, 136, 140};
    static const GeneratorOffsets stripe{60, 68, 112, 124, 128, 132, 136, 140, 148, 152, 156};
    static const GeneratorOffsets emitter{60, 68, 116, 128, 132, 136, 140, 144, 152, 156, 160};
    // Null-kind records take the group layout, Stripe its own, and every other kind the emitter
    // layout.
    return kind == fxsln::kNull ? group : kind == fxsln::kStripe ? stripe : emitter;
}

GeneratorFields ReadGenerator(const fxsln::Image& image, const fxsln::Image::Record& record)
{
    const GeneratorOffsets& at = GeneratorOffsetsOf(record.kind);
    GeneratorFields g;
    g.flags = image.Field(record, 12);
    g.startDelay = image.Field(record, at.startDelay);
    g.startDelaySpread = image.Field(record, at.startDelay + 4);
    g.life = image.Field(record, at.life);
    g.lifeSpread = image.Field(record, at.life + 4);
    g.emissionMode = image.Field(record, at.emissionMode);
    g.burstCount = image.Field(record, at.burstCount);
    g.burstLength = image.Field(record, at.burstLength);
    g.endlessBursts = image.ByteField(record, at.endlessBursts) != 0;
    g.burstRepeat = image.Field(record, at.burstRepeat);
    g.burstWait = image.Field(record, at.burstWait);
    g.burstWaitSpread = image.Field(record, at.burstWait + 4);
    g.endlessCurve = image.ByteField(record, at.endlessCurve) != 0;
    g.curveLoops = image.Field(record, at.curveLoops);
    // The curve record: key count, then the keys' data-area offset.
    g.curveKeyCount = image.Field(record, at.burstCurve);
    // The key bytes are sized in 64 bits. A zero result resets the count to 0, so later loops
    // never index keys that have no data.
    g.curveKeys = g.curveKeyCount > 0
                      ? image.DataField(record, at.burstCurve + 4,
                                        std::uint64_t{kCurveKeyBytes} * static_cast<std::uint32_t>(g.curveKeyCount))
                      : 0;
    if (g.curveKeys == 0) {
        g.curveKeyCount = 0;
    }
    return g;
}

CurveKey ReadCurveKey(const fxsln::Image& image, std::uint32_t keys, std::int32_t index)
{
    // Offsets are taken in 64 bits. Each key holds the interpolation, two tangents, the value and
    // the time, 4 bytes apiece.
    const std::uint64_t at = keys + std::uint64_t{kCurveKeyBytes} * static_cast<std::uint32_t>(index);
    return CurveKey{image.I32(at), image.F32(at + 4), image.F32(at + 8), image.F32(at + 12), image.F32(at + 16)};
}

}  // namespace pfx::res

namespace pfx::obj {

std::optional<std::int64_t> SaturatingTrunc(double value, std::int64_t limit)
{
    // NaN is tested first because every comparison with it is false, so it would fall through to
    // the cast.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    // For example, -3.7 gives 0, 2.9 gives 2, and 1e20 gives the limit.
    if (value <= 0.0) {
        return 0;
    }
    if (value >= static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<std::int64_t>(value);
}


std::optional<std::int64_t> IntervalCapacity(const res::GeneratorFields& g, std::int64_t L)
{
    // The period is taken in 64 bits, so two large 32-bit fields cannot overflow.
    const std::int64_t period = std::int64_t{g.burstLength} + g.burstWait;
    // A generator whose bursts all fit its life holds their total, whatever its period: a
    // group left at all-zero fields (one that never spawns) holds 0 here and is valid.
    if (!g.endlessBursts && L >= std::int64_t{g.burstRepeat} * period) {
        // For example, count 5, repeat 3, length 10 and wait 20 over L 100: 100 >= 3 x 30, so the
        // result is 15. A negative total clamps to 0.
        const std::int64_t total = std::int64_t{g.burstCount} * g.burstRepeat;
        return total < 0 ? 0 : total;
    }
    // Only the division needs a period.
    if (period <= 0) {
        return std::nullopt;
    }
    // Both factors are exact doubles, so the product rounds once, as the 64-bit product would,
    // and a negative count over a negative life cannot overflow.
    const float q = static_cast<float>(static_cast<double>(g.burstCount) * static_cast<double>(L) / static_cast<double>(period));
    if (std::isnan(q)) {
        return std::nullopt;
    }
    // An exact quotient keeps its value. A positive fraction rounds up: count 5, L 100 and period
    // 30 give 16.67, hence 17, and 0.5 gives 1. A negative q gives 0 through the clamp.
    if (q == std::trunc(q)) {
        return SaturatingTrunc(q, kCountLimit);
    }
    const std::optional<std::int64_t> whole = SaturatingTrunc(q, kCountLimit);
    return whole ? std::optional<std::int64_t>(*whole + (q > 0 ? 1 : 0)) : std::nullopt;
}

std::optional<std::int64_t> CurveCapacity(const fxsln::Image& image, const res::GeneratorFields& g, std::int64_t L)
{
    if (g.curveKeyCount <= 0) {
        return 0;
    }
    // b is the sum of the key values, each truncated toward zero; e.g. 2.7, 3.2 and 1.0 give 6.
    double b = 0.0;
    for (std::int32_t i = 0; i < g.curveKeyCount; ++i) {
        b += std::trunc(static_cast<double>(res::ReadCurveKey(image, g.curveKeys, i).value));
    }
    const float last = res::ReadCurveKey(image, g.curveKeys, g.curveKeyCount - 1).value;
    // x is life times the last key's value, rounded to float; e.g. life 50 x 0.5 gives 25.
    const float x = static_cast<float>(static_cast<double>(g.life) * last);
    if (std::isnan(b) || std::isnan(x)) {
        return std::nullopt;
    }
    // Endless curves, or repeats exceeding L, count trunc(L / x + 1) passes. For example, L 100
    // and x 25 give 5 passes, so b 6 yields 6 x 5 + 1 = 31.
    if (g.endlessCurve || static_cast<double>(g.burstRepeat) * x > static_cast<double>(L)) {
        // As with bursts, only the division needs a product other than 0.
        if (x == 0.0f) {
            return std::nullopt;
        }
        const double passes = std::trunc(static_cast<double>(L) / x + 1.0);
        return SaturatingTrunc(b * passes + 1.0, kCountLimit);
    }
    // Otherwise the bound is b times curveLoops, e.g. 6 x 3 = 18.
    return SaturatingTrunc(b * g.curveLoops, kCountLimit);
}

std::optional<std::int64_t> CapacityForDuration(const fxsln::Image& image, const res::GeneratorFields& g,
                                                std::int64_t L)
{
    switch (g.emissionMode) {
    case 0: return IntervalCapacity(g, L);
    case 1: return CurveCapacity(image, g, L);
    // Other modes hold nothing and return 0 rather than nullopt, so they do not refuse the
    // instance.
    default: return 0;
    }
}

std::int64_t GeneratorEndFrame(const fxsln::Image& image, const res::GeneratorFields& g)
{
    if (g.emissionMode == 0) {
        if (g.endlessBursts) {
            return -1;
        }
        // Up to 2^95 for hostile fields: taken in 128 bits, then saturated.
        using Wide = __int128;
        // For example, wait 10, spread 0, count 5, length 4, repeat 2, life 30 and all else 0 give
        // (10 x 5 + 4) x 2 + 30 = 138, before clamping to ±kCountLimit.
        const Wide frames = ((Wide{g.burstWaitSpread} + g.burstWait) * g.burstCount + g.burstLength) * g.burstRepeat +
                            g.life + g.lifeSpread + g.startDelay + g.startDelaySpread;
        return static_cast<std::int64_t>(std::clamp<Wide>(frames, -kCountLimit, kCountLimit));
    }
    if (g.emissionMode == 1) {
        if (g.curveKeyCount <= 0) {
            return 0;
        }
        // Endless returns -1 only once keys exist; a generator without keys ends at frame 0.
        if (g.endlessCurve) {
            return -1;
        }
        const float last = res::ReadCurveKey(image, g.curveKeys, g.curveKeyCount - 1).value;
        // For example, last 0.5, life 40, loops 2 and delay 10 give 20 x 2 + 50 = 90. A NaN gives
        // 0 through value_or.
        const double frames = static_cast<double>(static_cast<float>(static_cast<double>(last) * g.life)) * g.curveLoops +
                              (static_cast<double>(g.lifeSpread) + g.startDelaySpread + g.startDelay + g.life);
        return SaturatingTrunc(frames, kCountLimit).value_or(0);
    }
    return 0;
}

}  // namespace pfx::obj
