/*
 * Ages MassParticle generation records, counting time in 16.16 fixed-point frames. Initialize
 * gives each record in a range a life equal to the record's summed durations, and resets the
 * factors the device side reads. Update adds the step to each age and wraps looping records. It
 * then lists those still alive through the caller's cursor and marks them stepped with this step's
 * rate and count factor. Update brackets its loop with the UpdateInfo hooks, passing them the
 * record and the range's pool pointers.
 */
#include "effect/runtime/instance/MassParticleManipulator.h"

#include <limits>

#include "effect/runtime/UpdateInfo.h"

namespace pfx::prim::massparticle {
namespace {

// The record's integers are 32 bits: their sums wrap around at 32 bits.
std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

void PrimitiveManipulator::Initialize(Primitive* pool, std::int32_t first, std::int32_t last,
                                      const res::MassParticle& record)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(record.emissionDuration) +
                                 static_cast<std::uint32_t>(record.startDelay) +
                                 static_cast<std::uint32_t>(record.startDelaySpread) +
                                 static_cast<std::uint32_t>(record.life) + static_cast<std::uint32_t>(record.lifeSpread);
    // For example, durations summing to 30 frames give a life of 30 x 65536 = 1966080. A sum of
    // 32768 frames or more wraps to a negative life.
    const std::int32_t life = Wrap(std::int64_t{frames} * 65536);
    const float lifeFrames = static_cast<float>(life) * (1.0f / 65536.0f);
    // A zero life gets an infinite inverse instead of a division by zero.
    const float inverseLife = lifeFrames != 0.0f ? 1.0f / lifeFrames : std::numeric_limits<float>::infinity();
    for (std::int32_t i = first; i < last; ++i) {
        Primitive& p = pool[i];
        p.life = life;
        p.age = 0;
        p.remaining = 1.0f;
        p.inverseLife = inverseLife;
        p.loopGeneration = record.loopGeneration;
        p.sizeFactor = 1.0f;
        p.offset = math::Vector{0, 0, 0, 1};
        p.gravityFactor = 0.0f;
        p.gravity[0] = p.gravity[1] = p.gravity[2] = 0.0f;
        p.factors = math::Vector{1, 1, 1, 1};
        p.colour = math::Vector{1, 1, 1, 1};
        p.alpha = 1.0f;
        p.word = 0;
        p.stepped = 0;
    }
}

std::int32_t PrimitiveManipulator::Update(Primitive* pool, std::int32_t first, std::int32_t last,
                                          std::int32_t*& cursor, const UpdateInfo& info,
                                          const res::MassParticle& record)
{
    const std::uintptr_t pass[4] = {reinterpret_cast<std::uintptr_t>(record.record),
                                    reinterpret_cast<std::uintptr_t>(record.record),
                                    reinterpret_cast<std::uintptr_t>(pool + first),
                                    reinterpret_cast<std::uintptr_t>(pool + last)};
    // The hooks are called through a mutable reference, although Update receives info as const.
    auto& hooks = const_cast<UpdateInfo&>(info);
    hooks.BeginPrimitiveUpdate(pass);
    const float dt = info.rate;
    std::int32_t listed = 0;
    for (std::int32_t i = first; i < last; ++i) {
        Primitive& p = pool[i];
        // timeStep is in the same units as age and life, and the sum wraps at 32 bits like them.
        p.age = Wrap(std::int64_t{p.age} + info.timeStep);
        p.remaining -= p.inverseLife * dt;
        // One round at most per step: a step longer than the life leaves the record unlisted.
        if (p.age > p.life && p.loopGeneration != 0) {
            p.remaining = 1.0f;
            // For example, with life 100 and age 120 after the step, a looping record goes back to
            // age 20 with full remaining.
            p.age = Wrap(std::int64_t{p.age} - p.life);
        }
        // An age of exactly life is still listed. A non-looping record past its life, or one at
        // age 0, is not listed, and it writes nothing at the cursor.
        if (0 < p.age && p.age <= p.life) {
            *cursor++ = i;
            ++listed;
            p.stepped = 1;
            p.stepCountFactor = info.countFactor;
            p.stepRate = dt;
        }
    }
    hooks.EndPrimitiveUpdate(pass);
    return listed;
}

}  // namespace pfx::prim::massparticle
