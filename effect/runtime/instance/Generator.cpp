/*
 * Keeps the timing of one generator for groups and emitters. Init draws a life and a start delay
 * from the random source and primes the burst or curve state. Age moves age forward in fixed-point
 * units of 65536 per frame and drains remaining. EmitCount picks the interval or the curve count
 * by the record's emission mode. Every count is 0 while the start delay runs or once the instance
 * carries the stop flag, and DoneEmitting tests the same end conditions. Init has to run first,
 * because the counts read the life, inverseLife, total and curve state it sets.
 */
#include "effect/runtime/instance/Generator.h"

#include <algorithm>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/math/Convert.h"

namespace pfx::obj {
namespace {

constexpr std::uint32_t kStopRequest = 1u;
constexpr std::int32_t kFrame = 65536;

bool Stopped(const SpawnSlot& instance) { return (instance.flags & kStopRequest) != 0; }

}  // namespace

void Generator::Init(const res::GeneratorFields& g, Random& random)
{
    noAgeing = static_cast<std::uint8_t>(g.flags & 1);
    const std::int32_t lifeFrames = random.RandomInt(g.life, g.lifeSpread);
    age = 0;
    life = math::WrapMul(std::max(lifeFrames, 0), kFrame);
    const std::int32_t delay = random.RandomInt(g.startDelay, g.startDelaySpread);
    inverseLife = 1.0f / (static_cast<float>(life) * (1.0f / 65536.0f));
    // Age starts negative by the drawn delay, so EmitCount gives 0 until Age has stepped past it;
    // a delay of 2 frames gives -131072.
    age = math::WrapMul(-std::max(delay, 0), kFrame);
    newborn = 1;
    remaining = 1.0f;
    if (g.emissionMode == 0) {
        total = math::WrapMul(g.burstRepeat, g.burstCount);
        emitted = 0;
        wait = 0;
        burstRate = static_cast<float>(g.burstCount) / static_cast<float>(g.burstLength) + 0.000001f;
        // With fewer particles than frames, the first step already emits one: count 1 over length
        // 4 gives a rate of about 0.25 and a start of about 0.75, which reaches 1 after one step
        // at rate 1.
        accumulator = g.burstCount < g.burstLength ? 1.0f - burstRate : 0.0f;
    } else if (g.emissionMode == 1) {
        curveOrigin = 0.0f;
        loopsLeft = g.curveLoops;
    }
}

void Generator::Age(const UpdateInfo& info)
{
    if (noAgeing || age > life) {
        return;
    }
    age = math::WrapAdd(age, info.timeStep);
    // Remaining drains only inside the life window, so delay steps leave it at 1.
    if (0 < age && age <= life) {
        newborn = 0;
        remaining -= inverseLife * info.rate;
    }
}

std::int32_t Generator::RandomInterval(Random& random, const res::GeneratorFields& g)
{
    return random.Wait(g.burstWait, g.burstWaitSpread);
}

std::int32_t Generator::EmitCountByInterval(const UpdateInfo& info, const SpawnSlot& instance,
                                            const res::GeneratorFields& g, Random& random)
{
    if (Stopped(instance)) {
        return 0;
    }
    if (!g.endlessBursts && emitted >= total) {
        return 0;
    }
    if (wait > 0) {
        wait -= 1;
        return 0;
    }
    accumulator += info.rate * burstRate;
    std::int32_t n = math::TruncToInt32(accumulator);
    if (!g.endlessBursts) {
        // Clamped in 64 bits to what is left of total, so the last burst never goes past it.
        n = static_cast<std::int32_t>(std::min<std::int64_t>(n, std::int64_t{total} - emitted));
    }
    if (n < 1) {
        return 0;
    }
    emitted = math::WrapAdd(emitted, n);
    accumulator -= static_cast<float>(n);
    // With premultiplied 1 and emitted not a multiple of burstCount, emission goes on with no wait
    // but still advances the random source one step; otherwise a new wait is drawn.
    if (instance.premultiplied == 1 && g.burstCount != 0 && std::int64_t{emitted} % g.burstCount != 0) {
        wait = 0;
        random.Step();
    } else {
        wait = RandomInterval(random, g);
    }
    return n;
}

std::int32_t Generator::EmitCountByCurve(const UpdateInfo& info, const SpawnSlot& instance, const fxsln::Image& image,
                                         const res::GeneratorFields& g)
{
    if (Stopped(instance)) {
        return 0;
    }
    if (!g.endlessCurve && loopsLeft == 0) {
        return 0;
    }
    const float a0 = 1.0f - remaining;
    const float a1 = a0 + info.rate * inverseLife;
    const float start = a0 - curveOrigin;
    const float end = a1 - curveOrigin;
    const std::int32_t count = g.curveKeyCount;
    const auto timeOf = [&](std::int32_t i) { return res::ReadCurveKey(image, g.curveKeys, i).time; };
    // First key not before the start, and one past the last key not after the end.
    std::int32_t lo = 0;
    std::int32_t hi = count;
    // Lower-bound search, which needs the keys sorted by time; keys at 0.1, 0.3 and 0.5 with start
    // 0.2 and end 0.5 give first 1 and past 3.
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (timeOf(mid) < start) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const std::int32_t first = lo;
    hi = count;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (timeOf(mid) <= end) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const std::int32_t past = lo;
    std::int32_t n = 0;
    for (std::int32_t i = first; i < past; ++i) {
        n = math::WrapAdd(n, math::TruncToInt32(res::ReadCurveKey(image, g.curveKeys, i).value));
    }
    // Once the last key is consumed, the next pass measures from a1 and loopsLeft drops by one,
    // never below 0.
    if (past >= count) {
        curveOrigin = a1;
        loopsLeft = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{loopsLeft} - 1, 0));
    }
    return std::max(n, 0);
}

std::int32_t Generator::EmitCount(const UpdateInfo& info, const SpawnSlot& instance, const fxsln::Image& image,
                                  const res::GeneratorFields& g, Random& random)
{
    if (age <= 0) {
        return 0;
    }
    switch (g.emissionMode) {
    case 0: return EmitCountByInterval(info, instance, g, random);
    case 1: return EmitCountByCurve(info, instance, image, g);
    default: return 0;
    }
}

bool Generator::DoneEmitting(const SpawnSlot& instance, const res::GeneratorFields& g) const
{
    switch (g.emissionMode) {
    case 0: return Stopped(instance) || (!g.endlessBursts && emitted >= total);
    case 1: return Stopped(instance) || (!g.endlessCurve && loopsLeft == 0);
    default: return false;
    }
}

}  // namespace pfx::obj
