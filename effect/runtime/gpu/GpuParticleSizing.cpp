/*
 * Turns a node's maximum count, density and model vertex counts into the side of its state maps
 * and two byte totals. One total is an estimate that the instance counts, and the other is a
 * reservation taken from the vertex budget. Both totals include the emission-model texture bytes,
 * but only the estimate adds the goal bytes.
 */
#include "effect/runtime/gpu/GpuParticleSizing.h"

#include <algorithm>
#include <cmath>

#include "effect/runtime/math/Convert.h"

namespace pfx {

namespace {

// Maps, index vertices and ramps: nine 8-byte words a particle, plus 160 words.
constexpr std::int64_t kEstimateWordsPerParticle = 9;
constexpr std::int64_t kEstimateFixedWords = 160;
constexpr std::int64_t kReservationBytesPerParticle = 72;
constexpr std::int64_t kReservationFixedBytes = 1280;
constexpr std::int64_t kGoalBytesPerParticle = 8;

}  // namespace

std::int64_t ModelEmissionBytes(std::int32_t n, std::int32_t vertices)
{
    if (vertices <= 0) {
        return 0;
    }
    // Example: 100 vertices give e = 11, so with N = 10 the result is (100 + 484) x 8 = 4672
    // bytes.
    const std::int64_t e = static_cast<std::int64_t>(std::sqrt(static_cast<double>(vertices))) + 1;
    return (std::int64_t{n} * n + 4 * e * e) * 8;
}

GpuParticlePool SizeGpuParticlePool(std::int32_t maximumCount, float density, std::int32_t modelVertices, bool goal,
                                    std::int32_t goalModelVertices)
{
    GpuParticlePool pool;
    // Bounded so that N x N x 72 stays far inside 64 bits and the maps inside a texture.
    constexpr std::int32_t kMaxSide = 4096;
    // Example: a maximum count of 1000 gives a = trunc(31.62) = 31, and a density of 1.5 then
    // gives N = trunc(46.5) = 46, or 2116 particles. A negative count becomes 0 before the square
    // root.
    pool.a = std::clamp(math::TruncToInt32(std::sqrt(static_cast<float>(std::max(maximumCount, 0)))), 0, kMaxSide);
    pool.n = std::clamp(math::TruncToInt32(density * static_cast<float>(pool.a)), 0, kMaxSide);
    const std::int64_t particles = std::int64_t{pool.n} * pool.n;
    pool.estimate = (particles * kEstimateWordsPerParticle + kEstimateFixedWords) * 8 +
                    ModelEmissionBytes(pool.n, modelVertices);
    if (goal) {
        pool.estimate += particles * kGoalBytesPerParticle + ModelEmissionBytes(pool.n, goalModelVertices);
    }
    pool.reservation = particles * kReservationBytesPerParticle + kReservationFixedBytes +
                       ModelEmissionBytes(pool.n, modelVertices);
    return pool;
}

std::int32_t GpuParticleLiveCount(const GpuParticlePool& pool, float stepCountFactor)
{
    const float live = static_cast<float>(pool.a) * static_cast<float>(pool.a) * stepCountFactor;
    // A factor above (N / a)² would name more particles than the maps hold, so the clamp caps the
    // count at N x N.
    return std::clamp(math::TruncToInt32(live), 0, pool.n * pool.n);
}

}  // namespace pfx
