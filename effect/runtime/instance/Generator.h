#pragma once

// Generator timing of groups and emitters: the timing block, its set-up from a record's
// generator fields, ageing, and the two emission counts (interval bursts, burst curve). The
// count functions are the same for every kind; only the record offsets differ, and those are
// read once into res::GeneratorFields. Used by the thread that owns the instance.

#include <cstdint>

#include "effect/runtime/data/GeneratorRecord.h"

namespace pfx {
class UpdateInfo;
struct Random;
struct SpawnSlot;
struct SpawnTransform;
}  // namespace pfx

namespace pfx::obj {

// The generator timing block of groups and emitters.
struct Generator {
    float accumulator = 0.0f;
    std::int32_t emitted = 0;
    std::int32_t total = 0;
    std::int32_t wait = 0;
    float burstRate = 0.0f;
    std::int32_t loopsLeft = 0;
    float curveOrigin = 0.0f;
    std::int32_t life = 0;
    std::int32_t age = 0;
    float remaining = 0.0f;
    float inverseLife = 0.0f;
    std::uint8_t noAgeing = 0;
    std::uint8_t newborn = 0;

    // Timing set-up (the Quad-like, Stripe and group records differ only in offsets).
    void Init(const res::GeneratorFields& g, Random& random);
    void InitStripe(const res::GeneratorFields& g, Random& random) { Init(g, random); }
    // One step of ageing: unless noAgeing, while age <= life.
    void Age(const UpdateInfo& info);
    std::int32_t EmitCountByInterval(const UpdateInfo& info, const SpawnSlot& instance, const res::GeneratorFields& g,
                                     Random& random);
    std::int32_t EmitCountByCurve(const UpdateInfo& info, const SpawnSlot& instance, const fxsln::Image& image,
                                  const res::GeneratorFields& g);
    std::int32_t EmitCountByInterval_Stripe(const UpdateInfo& info, const SpawnSlot& instance,
                                            const res::GeneratorFields& g, Random& random)
    {
        return EmitCountByInterval(info, instance, g, random);
    }
    std::int32_t EmitCountByCurve_Stripe(const UpdateInfo& info, const SpawnSlot& instance, const fxsln::Image& image,
                                         const res::GeneratorFields& g)
    {
        return EmitCountByCurve(info, instance, image, g);
    }
    // The count of the record's emission mode; 0 while the start delay runs.
    std::int32_t EmitCount(const UpdateInfo& info, const SpawnSlot& instance, const fxsln::Image& image,
                           const res::GeneratorFields& g, Random& random);
    // Done emitting (stop request, bursts or passes used up); other modes never are.
    bool DoneEmitting(const SpawnSlot& instance, const res::GeneratorFields& g) const;

    // The wait after an emission: one step, then base + (w mod range), or base for range 0.
    static std::int32_t RandomInterval(Random& random, const res::GeneratorFields& g);
    static std::int32_t RandomInterval_Stripe(Random& random, const res::GeneratorFields& g)
    {
        return RandomInterval(random, g);
    }
};

// An emitter's generator: the timing block, its parent slot and its range of the pool.
struct EmitterGenerator {
    Generator timing;
    SpawnTransform* parentSlot = nullptr;
    std::int32_t rangeBegin = 0;
    std::int32_t rangeEnd = 0;
    std::int32_t writePosition = 0;
    std::int32_t filled = 0;
    std::int32_t alive = 0;
    std::uint8_t pending = 0;  // MassParticle: the one emission is still to come
};

}  // namespace pfx::obj
