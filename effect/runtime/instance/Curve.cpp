/*
 * Reads keyframed float and vector curves directly from the image's bytes and evaluates them at a
 * time. Each constructor uses ReadKeys only to keep a pointer, key count and offset into the image
 * data, so the image must outlive the curve. Evaluation clamps to the end keys and finds the
 * segment by halving. It then passes the early key's interpolation kind and the two keys' tangent
 * fields to InterpolateSegment. The randomised variants replace each key value with a draw from a
 * generator seeded by the key identity plus the target before interpolating.
 */
#include "effect/runtime/instance/Curve.h"

#include <cmath>
#include <cstring>

#include "effect/runtime/instance/Random.h"

namespace pfx::res {
namespace {

float F32At(const std::uint8_t* p)
{
    // memcpy reads the packed bytes with no alignment or aliasing assumptions.
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

std::int32_t I32At(const std::uint8_t* p)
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
    // Searches indices 0..count−1. Example: times 0, 1, 2 with t = 1.5 gives mid 1 (time 1 < 1.5),
    // so lo = 2 and the segment runs from 1 to 2.
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (timeOf(mid) < t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Clamped to at least 1 so an earlier key k − 1 always exists.
    return lo < 1 ? 1 : lo;
}

float SegmentFraction(float t, float start, float end)
{
    const float span = end - start;
    // Two keys with equal times give fraction 0, which selects the earlier key's value.
    return span == 0.0f ? 0.0f : (t - start) / span;
}

// The curve record at field: key count, then the keys' data offset; keys that do not fit the
// data area leave the curve without keys.
void ReadKeys(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field,
              std::uint32_t keyBytes, const std::uint8_t*& keys, std::int32_t& count, std::uint32_t& offset)
{
    const std::int32_t stored = image.Field(record, field);
    // A zero or negative stored count leaves keys, count and offset untouched.
    if (stored <= 0) {
        return;
    }
    // The byte size is computed in 64 bits so a large count cannot wrap. A zero offset means the
    // keys do not fit.
    const std::uint32_t at = image.DataField(record, field + 4, std::uint64_t{keyBytes} * static_cast<std::uint32_t>(stored));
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
    // The generator is enabled before seeding.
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
    // Adding +0 turns a -0 centre into +0, as the generator would.
    return Unspread(centre, spread) ? centre + 0.0f : KeyGenerator(seed).Float(centre, spread);
}

}  // namespace

float InterpolateSegment(std::int32_t kind, float d, float a, float b, float hermiteStart, float hermiteEnd,
                         float bezierStart, float bezierEnd)
{
    switch (kind) {
    // Kind 0 steps and holds a until d reaches 1. Kind 1 is linear (a = 2, b = 6, d = 0.25 gives
    // 3). Kinds 2 and 3 are cubic Hermite on unscaled tangents. Kind 4 is cubic Bézier on two
    // control values. Any other kind gives a.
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

FloatCurve::FloatCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    ReadKeys(image, record, field, kFloatKeyBytes, keys_, count_, offset_);
}

// A float key is kFloatKeyBytes long: kind at 0, tangent fields at 4 and 8, value at 12, time at
// 16.
float FloatCurve::Time(std::int32_t i) const { return F32At(keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(i) + 16); }

float FloatCurve::Value(std::int32_t i) const { return F32At(keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(i) + 12); }

template <class ValueOf>
float FloatCurve::Interpolate(float t, ValueOf&& valueOf) const
{
    // Times before the first key or after the last return that end key's value unchanged.
    if (t <= Time(0)) {
        return valueOf(0);
    }
    if (t >= Time(count_ - 1)) {
        return valueOf(count_ - 1);
    }
    const std::int32_t k = FirstKeyNotBefore(count_, t, [this](std::int32_t i) { return Time(i); });
    const std::int32_t e = k - 1;
    const std::uint8_t* early = keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(e);
    const std::uint8_t* late = keys_ + kFloatKeyBytes * static_cast<std::uint32_t>(k);
    const float d = SegmentFraction(t, Time(e), Time(k));
    const float a = valueOf(e);
    const float b = valueOf(k);
    // Offset 4 serves as the early key's Hermite start and the late key's Bézier end. Offset 8
    // serves as the late key's Hermite end and the early key's Bézier start.
    return InterpolateSegment(I32At(early), d, a, b, F32At(early + 4), F32At(late + 8), F32At(early + 8),
                              F32At(late + 4));
}

float FloatCurve::Evaluate(float t) const
{
    // A curve with no keys evaluates to 0.
    if (count_ == 0) {
        return 0.0f;
    }
    return Interpolate(t, [this](std::int32_t i) { return Value(i); });
}

float FloatCurve::EvaluateRandomised(std::uint32_t target, float t, float spread) const
{
    if (count_ == 0) {
        // With no keys, the draw is around 0, seeded by the target alone.
        return KeyDraw(target, 0.0f, spread);
    }
    // The seed is the unsigned sum of key identity and target, so it wraps on overflow.
    return Interpolate(t, [&](std::int32_t i) { return KeyDraw(KeyIdentity(i) + target, Value(i), spread); });
}

VectorCurve::VectorCurve(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    ReadKeys(image, record, field, kVectorKeyBytes, keys_, count_, offset_);
}

// A vector key holds three 12-byte channel blocks (kind and two tangents) at 0, 12 and 24, the
// value xyzw at 36–48, and the time at 52.
float VectorCurve::Time(std::int32_t i) const { return F32At(keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(i) + 52); }

math::Vector VectorCurve::Value(std::int32_t i) const
{
    const std::uint8_t* key = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(i);
    return math::Vector{F32At(key + 36), F32At(key + 40), F32At(key + 44), F32At(key + 48)};
}

template <class ValueOf>
math::Vector VectorCurve::Interpolate(float t, ValueOf&& valueOf) const
{
    if (t <= Time(0)) {
        return valueOf(0);
    }
    if (t >= Time(count_ - 1)) {
        return valueOf(count_ - 1);
    }
    const std::int32_t k = FirstKeyNotBefore(count_, t, [this](std::int32_t i) { return Time(i); });
    const std::int32_t e = k - 1;
    const std::uint8_t* early = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(e);
    const std::uint8_t* late = keys_ + kVectorKeyBytes * static_cast<std::uint32_t>(k);
    const float d = SegmentFraction(t, Time(e), Time(k));
    const math::Vector a = valueOf(e);
    const math::Vector b = valueOf(k);
    float out[3];
    const float av[3] = {a.x, a.y, a.z};
    const float bv[3] = {b.x, b.y, b.z};
    for (int c = 0; c < 3; ++c) {
        // Channel c uses its own kind and tangents, so x, y and z may interpolate differently.
        const std::uint32_t at = 12u * static_cast<std::uint32_t>(c);
        out[c] = InterpolateSegment(I32At(early + at), d, av[c], bv[c], F32At(early + at + 4), F32At(late + at + 8),
                                    F32At(early + at + 8), F32At(late + at + 4));
    }
    // Interpolated results get w = 1. A clamped end key keeps its stored w.
    return math::Vector{out[0], out[1], out[2], 1.0f};
}

math::Vector VectorCurve::Evaluate(float t) const
{
    if (count_ == 0) {
        // No keys gives the point (0,0,0,1).
        return math::Vector{0, 0, 0, 1.0f};
    }
    return Interpolate(t, [this](std::int32_t i) { return Value(i); });
}

math::Vector VectorCurve::EvaluateRandomised(std::uint32_t target, float t, const math::Vector& spread) const
{
    const auto draw = [&spread](std::uint32_t seed, const math::Vector& centre) {
        math::Vector out;
        // The shortcut applies only when all three axes are finite and unspread. Otherwise the
        // whole vector comes from UniformVector.
        if (Unspread(centre.x, spread.x) && Unspread(centre.y, spread.y) && Unspread(centre.z, spread.z)) {
            return math::Vector{centre.x + 0.0f, centre.y + 0.0f, centre.z + 0.0f, 1.0f};
        }
        KeyGenerator(seed).UniformVector(out, centre, spread);
        return out;
    };
    if (count_ == 0) {
        // The empty-curve centre has w 0, not 1.
        return draw(target, math::Vector{0, 0, 0, 0});
    }
    return Interpolate(t, [&](std::int32_t i) { return draw(KeyIdentity(i) + target, Value(i)); });
}

math::Vector VectorCurve::EvaluateRandomisedUniform(std::uint32_t target, float t, const math::Vector& spread) const
{
    const auto draw = [&spread](std::uint32_t seed, const math::Vector& centre) {
        Random random = KeyGenerator(seed);
        // One value r = 2·NextUnit − 1 scales all three spread axes, so every draw lies on the
        // line of the spread vector through the centre. A generator is seeded even when the spread
        // is zero.
        const float r = static_cast<float>(random.NextUnit() * 2.0 - 1.0);
        return math::Vector{centre.x + r * spread.x, centre.y + r * spread.y, centre.z + r * spread.z, 1.0f};
    };
    if (count_ == 0) {
        return draw(target, math::Vector{0, 0, 0, 0});
    }
    return Interpolate(t, [&](std::int32_t i) { return draw(KeyIdentity(i) + target, Value(i)); });
}

}  // namespace pfx::res
