/*
 * Implements the xorshift128 generator's seeding and draws. Seed spreads one 32-bit value over the
 * four state words, and SeedByMode chooses that value. Every draw advances the state through Step
 * before reading w. Vector and mesh draws are built from repeated Float or NextUnit calls, so each
 * call takes a fixed number of steps.
 */
#include "effect/runtime/data/Random.h"

#include <algorithm>
#include <cstring>

#include "effect/runtime/data/MeshSurface.h"

namespace pfx {

// Mode 0 hands out the counter's value after incrementing it, so the first seed handed out is one
// more than this start value.
std::atomic<std::uint32_t> SeedCounter{427229986u};

void Random::Seed(std::uint32_t s)
{
    // Each word comes from the previous one as multiplier × (v ^ (v >> 30)) plus its index. For
    // seed 0 this gives x = 0 and y = 1, so the state is not all zero.
    x = kSeedMultiplier * (s ^ (s >> 30));
    y = kSeedMultiplier * (x ^ (x >> 30)) + 1u;
    z = kSeedMultiplier * (y ^ (y >> 30)) + 2u;
    w = kSeedMultiplier * (z ^ (z >> 30)) + 3u;
}

bool Random::SeedByMode(std::int32_t mode, std::uint32_t fixedSeed, std::uint32_t& used)
{
    if (mode == 0) {
        // fetch_add returns the old value, so adding 1 gives the value the counter now holds;
        // concurrent callers get distinct values until the counter wraps.
        used = SeedCounter.fetch_add(1u, std::memory_order_relaxed) + 1u;
    } else if (mode == 1) {
        used = fixedSeed;
    } else {
        // Other modes leave the state and `used` untouched.
        return false;
    }
    Seed(used);
    return true;
}

float Random::Float(float centre, float spread)
{
    // For example, centre 1, spread 0.5 and u 0.25 give lo 0.5, hi 1.5 and a result of 0.75.
    const long double u = static_cast<long double>(NextUnit());
    const float lo = centre - spread;
    const long double hi = static_cast<long double>(centre) + spread;
    return static_cast<float>(lo + u * (hi - lo));
}

std::int32_t Random::RandomInt(std::int32_t centre, std::int32_t spread)
{
    Step();
    // The bounds wrap as unsigned values. For example, centre 10 and spread 3 give lo 7, hi 13 and
    // results 7 to 12. A spread of 0 returns the centre after still taking its step.
    const std::uint32_t lo = static_cast<std::uint32_t>(centre) - static_cast<std::uint32_t>(spread);
    const std::uint32_t hi = static_cast<std::uint32_t>(centre) + static_cast<std::uint32_t>(spread);
    return static_cast<std::int32_t>(lo == hi ? lo : lo + w % (hi - lo));
}

std::int32_t Random::Wait(std::int32_t base, std::int32_t spread)
{
    Step();
    // The step is taken before this check, so the sequence does not depend on the spread.
    if (spread == 0) {
        return base;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + w % static_cast<std::uint32_t>(spread));
}

void Random::UniformVector(math::Vector& out, const math::Vector& centre, const math::Vector& spread)
{
    out.x = Float(centre.x, spread.x);
    out.y = Float(centre.y, spread.y);
    out.z = Float(centre.z, spread.z);
    out.w = 1.0f;
}

void Random::SymmetricVector(math::Vector& out, const math::Vector& range)
{
    out.x = Float(0.0f, range.x);
    out.y = Float(0.0f, range.y);
    out.z = Float(0.0f, range.z);
    out.w = 1.0f;
}

void Random::RangeVector(math::Vector& out, const math::Vector& centre, const math::Vector& spread, bool uniform)
{
    // With the flag set, the draw takes one step instead of three.
    if (!uniform) {
        UniformVector(out, centre, spread);
        return;
    }
    const float value = Float(centre.x, spread.x);
    out = math::Vector{value, value, value, 1.0f};
}

namespace {

math::Vector ReadVec3(const std::uint8_t* base, std::int32_t stride, std::uint32_t index)
{
    float v[3];
    std::memcpy(v, base + static_cast<std::size_t>(stride) * index, sizeof(v));
    return math::Vector{v[0], v[1], v[2], 1.0f};
}

}  // namespace

bool Random::PointOnMesh(const model::MeshSurface& mesh, math::Vector& position, math::Vector& normal)
{
    // Triangles are the index count divided by three through a float product. For example, 9
    // indices give 9 × 0.33333334 ≈ 3.0000001, which truncates to 3.
    const auto triangles = static_cast<std::int32_t>(static_cast<float>(mesh.indexCount) * 0.33333334f);
    if (triangles <= 0 || !mesh.indices || !mesh.positions || !mesh.normals || !mesh.areaPrefix) {
        return false;
    }
    const float target = static_cast<float>(NextUnit() * mesh.totalArea);
    const float* prefix = mesh.areaPrefix;
    // lower_bound finds the first prefix entry not below the target. The entry before it, clamped
    // into range, is the chosen triangle, so targets below prefix[0] land on triangle 0.
    const std::int32_t k = static_cast<std::int32_t>(std::lower_bound(prefix, prefix + triangles, target) - prefix);
    const std::int32_t triangle = std::clamp(k - 1, 0, triangles - 1);
    // a lies in [0, 1), b in [0, 1 − a), and c takes the rest, so the weights are non-negative and
    // sum to 1. For example, a = 0.5 with a draw of 0.5 gives b = 0.25 and c = 0.25.
    const float a = static_cast<float>(NextUnit());
    const float b = static_cast<float>(NextUnit() * (1.0f - a));
    const float c = 1.0f - a - b;
    const float weights[3] = {a, b, c};
    math::Vector p{0, 0, 0, 1.0f};
    math::Vector n{0, 0, 0, 1.0f};
    for (int corner = 0; corner < 3; ++corner) {
        std::uint32_t index = mesh.indices[triangle * 3 + corner];
        // An index past the vertex count reads vertex 0 instead; the check applies only when the
        // count is positive.
        if (mesh.vertexCount > 0 && index >= static_cast<std::uint32_t>(mesh.vertexCount)) {
            index = 0;
        }
        const math::Vector v = ReadVec3(mesh.positions, mesh.positionStride, index);
        const math::Vector vn = ReadVec3(mesh.normals, mesh.normalStride, index);
        p.x += weights[corner] * v.x;
        p.y += weights[corner] * v.y;
        p.z += weights[corner] * v.z;
        n.x += weights[corner] * vn.x;
        n.y += weights[corner] * vn.y;
        n.z += weights[corner] * vn.z;
    }
    position = p;
    normal = math::Vector{-n.x, -n.y, -n.z, 1.0f};
    return true;
}

}  // namespace pfx
