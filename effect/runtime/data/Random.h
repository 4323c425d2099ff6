#pragma once

// The xorshift128 generator every group node and every emitter owns; all random choices of
// the simulation draw from one. Draws take exactly one step each (vectors one per component),
// whatever the spread, so the sequence depends only on the order of the draws. Used by the
// thread that owns the instance; the seed counter alone is shared between threads.

#include <atomic>
#include <cstdint>

#include "effect/runtime/math/Vector.h"

namespace pfx {

namespace model {
struct MeshSurface;
}

// The process-wide counter behind seed mode 0; instances are built and reset on several
// threads, so it is atomic.
extern std::atomic<std::uint32_t> SeedCounter;
inline constexpr std::uint32_t kSeedMultiplier = 427229986u;

struct Random {
    std::uint32_t x = 123456789u;
    std::uint32_t y = 362436069u;
    std::uint32_t z = 521288629u;
    std::uint32_t w = 88675123u;
    std::uint8_t enabled = 1;

    void Seed(std::uint32_t s);
    // Seed by a node's mode: 0 the next counter value, 1 the fixed seed. False for other modes
    // (the caller decides what they mean).
    bool SeedByMode(std::int32_t mode, std::uint32_t fixedSeed, std::uint32_t& used);

    void Step()
    {
        if (!enabled) {
            return;
        }
        const std::uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    // One step; w / 2^32, exact in double.
    double NextUnit()
    {
        Step();
        return static_cast<double>(w) * (1.0 / 4294967296.0);
    }
    // One step; uniform in [c - s, c + s).
    float Float(float centre, float spread);
    // One step; c - s + (w mod 2s) on the bit patterns, or c - s when the range is empty.
    std::int32_t RandomInt(std::int32_t centre, std::int32_t spread);
    // One step; base + (w mod spread), or base when spread is 0.
    std::int32_t Wait(std::int32_t base, std::int32_t spread);
    // Three steps (x, y, z); w = 1.
    void UniformVector(math::Vector& out, const math::Vector& centre, const math::Vector& spread);
    // Three steps, each in [-r, r); w = 1.
    void SymmetricVector(math::Vector& out, const math::Vector& range);
    // UniformVector, or with the flag one draw of the x components written to x, y and z.
    void RangeVector(math::Vector& out, const math::Vector& centre, const math::Vector& spread, bool uniform);
    // A point on the mesh chosen by area (three steps) and the negated interpolated normal.
    // False, writing nothing, for a surface without a triangle.
    bool PointOnMesh(const model::MeshSurface& mesh, math::Vector& position, math::Vector& normal);
};

}  // namespace pfx
