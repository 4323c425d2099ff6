#pragma once

#include <cstdint>

namespace pfx {

// The pool of a MassParticle node: a = trunc(sqrt(maximum count)), N = trunc(density x a); the
// state maps are N x N.
struct GpuParticlePool {
    std::int32_t a = 0;
    std::int32_t n = 0;
    // Bytes the instance counts for the node at creation.
    std::int64_t estimate = 0;
    // Bytes the device objects reserve from the vertex budget.
    std::int64_t reservation = 0;
};

// Bytes of the model-emission textures for a mesh of v vertices: (N x N + 4 e x e) x 8 with
// e = trunc(sqrt(v)) + 1.
std::int64_t ModelEmissionBytes(std::int32_t n, std::int32_t vertices);

// modelVertices: the emission model's vertex count when the emission shape is 4, else 0;
// goal: a goal is set, goalModelVertices its model's vertex count when the goal mode is 4.
GpuParticlePool SizeGpuParticlePool(std::int32_t maximumCount, float density, std::int32_t modelVertices = 0,
                                    bool goal = false, std::int32_t goalModelVertices = 0);

// Particles alive in a step: trunc(a x a x stepCountFactor), clamped to [0, N x N].
std::int32_t GpuParticleLiveCount(const GpuParticlePool& pool, float stepCountFactor);

}  // namespace pfx
