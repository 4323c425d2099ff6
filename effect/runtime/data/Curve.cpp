/*
 * Builds curve views over the image and evaluates them, with or without a per-target spread.
 * Construction reads the key count and data offset, then scans the keys once to cache whether
 * every value is finite and every segment linear; those flags let EvaluateRandomised and
 * AsLinearSegment skip the generator and the kind dispatch. The drawn forms seed a fresh generator
 * per key from the key's file offset plus the target, so repeated evaluations for one target
 * agree.
 */
#include "effect/runtime/data/Curve.h"

#include <cmath>
#include <cstring>

#include "effect/runtime/data/Random.h"

namespace pfx::res {
namespace {

using curve::F32At;
using curve::I32At;

// The curve record at field: key count, then the keys' data offset; keys that do not fit the
// data area leave the curve without keys.
void ReadKeys(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field,
              std::uint32_t keyBytes, const std::uint8_t*& keys, std::int32_t& count, std::uint32_t& offset)
{
    const std::int32_t stored = image.Field(record, field);
    // A zero or negative count leaves the curve empty: null keys, count 0.
    if (stored <= 0) {
        return;
    }
    const std::uint32_t at = image.DataField(record, field + 4, std::uint64_t{keyBytes} * static_cast<std::uint32_t>(stored));
    // DataField gives 0 when the keys do not fit, and the curve then stays empty.
    if (at == 0) {
        return;
    }
    keys = image.Bytes().data() + at;
    count = stored;
    offset = at;
}

Random KeyGenerator(std::uint32_t seed)
{
    Random random;
    random.enabled = 1;
    random.Seed(seed);
    return random;
}

// A draw with no spread gives its centre whatever the key's generator gives (a -0 centre comes
// out +0), so finite centres need no generator.
bool Unspread(float centre, float spread) { return spread == 0.0f && std::isfinite(centre); }

// The key's draw around centre: a float of Random::Float, seeded by the key and the target.
float KeyDraw(std::uint32_t seed, float centre, float spread)
{
    return Unspread(centre, spread) ? centre + 0.0f : KeyGenerator(seed).Float(centre, spread);
}

}  // namespace

FloatCurve::FloatCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    ReadKeys(image, record, field, kFloatKeyBytes, keys_, count_, offset_);
    linear_ = true;
    for (std::int32_t i = 0; i < count_; ++i) {
        finite_ = finite_ && std::isfinite(Value(i));
        // The last key's kind is never checked because no segment starts there; kinds 1, 1, 0 on
        // three keys still leave linear_ set.
        linear_ = linear_ && (i + 1 == count_ || I32At(keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(i)) == 1);
    }
}

float FloatCurve::Evaluate(float t) const
{
    if (count_ == 0) {
        return 0.0f;
    }
    return Interpolate(t, [this](std::int32_t i) { return Value(i); });
}

float FloatCurve::EvaluateDrawn(std::uint32_t target, float t, float spread) const
{
    if (count_ == 0) {
        // With no keys, the draw is taken around 0 and seeded by the target alone.
        return KeyDraw(target, 0.0f, spread);
    }
    // Each key's seed is its file offset plus the target, so the keys of one curve get different
    // seeds for the same target.
    return Interpolate(t, [&](std::int32_t i) { return KeyDraw(KeyIdentity(i) + target, Value(i), spread); });
}

VectorCurve::VectorCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    ReadKeys(image, record, field, kVectorKeyBytes, keys_, count_, offset_);
    linear_ = true;
    for (std::int32_t i = 0; i < count_; ++i) {
        const math::Vector v = Value(i);
        finite_ = finite_ && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
        // A segment's kinds are its early key's, one per component.
        const std::uint8_t* key = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(i);
        linear_ = linear_ && (i + 1 == count_ || (I32At(key) == 1 && I32At(key + 12) == 1 && I32At(key + 24) == 1));
    }
}

math::Vector VectorCurve::Evaluate(float t) const
{
    if (count_ == 0) {
        // An empty vector curve evaluates to the origin with w 1.
        return math::Vector{0, 0, 0, 1.0f};
    }
    return Interpolate(t, [this](std::int32_t i) { return Value(i); });
}

math::Vector VectorCurve::EvaluateDrawn(std::uint32_t target, float t, const math::Vector& spread) const
{
    const auto draw = [&spread](std::uint32_t seed, const math::Vector& centre) {
        math::Vector out;
        // The generator is skipped only when all three components are unspread and finite;
        // otherwise all three come from UniformVector.
        if (Unspread(centre.x, spread.x) && Unspread(centre.y, spread.y) && Unspread(centre.z, spread.z)) {
            return math::Vector{centre.x + 0.0f, centre.y + 0.0f, centre.z + 0.0f, 1.0f};
        }
        KeyGenerator(seed).UniformVector(out, centre, spread);
        return out;
    };
    if (count_ == 0) {
        return draw(target, math::Vector{0, 0, 0, 0});
    }
    return Interpolate(t, [&](std::int32_t i) { return draw(KeyIdentity(i) + target, Value(i)); });
}

math::Vector VectorCurve::EvaluateRandomisedUniform(std::uint32_t target, float t, const math::Vector& spread) const
{
    const auto draw = [&spread](std::uint32_t seed, const math::Vector& centre) {
        Random random = KeyGenerator(seed);
        // One draw, NextUnit() * 2 - 1, is shared by x, y and z, so the key moves along the
        // spread; r = -0.5 with spread (2, 4, 0) moves it by (-1, -2, 0).
        const float r = static_cast<float>(random.NextUnit() * 2.0 - 1.0);
        return math::Vector{centre.x + r * spread.x, centre.y + r * spread.y, centre.z + r * spread.z, 1.0f};
    };
    if (count_ == 0) {
        return draw(target, math::Vector{0, 0, 0, 0});
    }
    return Interpolate(t, [&](std::int32_t i) { return draw(KeyIdentity(i) + target, Value(i)); });
}

}  // namespace pfx::res
