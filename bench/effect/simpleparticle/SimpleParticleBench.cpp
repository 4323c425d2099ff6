// The SimpleParticle point writers over 100,000 live points against a hand loop that reads
// the same primitives in the same list order and writes the same 20-byte vertices (checked
// byte for byte before it is timed), with a memcpy of the output's size beside.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "bench/effect/common/HandLoop.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/math/Convert.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/SimpleParticleWriter.h"

namespace {

using Primitive = pfx::prim::simpleparticle::Primitive;
constexpr int kPoints = 100000;
constexpr int kParents = 64;

// Points under 64 parent slots, in a shuffled live list (as a depth sort leaves it).
struct Scene {
    // The output holds 20 bytes per point, four floats and one packed colour, so 100,000 points
    // take 2,000,000 bytes.
    Scene() : prims(kPoints), live(kPoints), out(20 * static_cast<std::size_t>(kPoints))
    {
        // A fixed seed makes every run build the same primitives, parents and shuffle, since the
        // same engine also drives std::shuffle below.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int k = 0; k < kParents; ++k) {
            pfx::math::Matrix::Set(parents[k], 1 + unit(random), unit(random), 0, 0, -unit(random), 1, 0, 0, 0, 0, 1,
                                   0, 10 * unit(random), 5 * unit(random), unit(random), 1);
            // Only the x scale varies, and it is the only component the hand loop reads.
            scales[k] = pfx::math::Vector{1 + unit(random), 1, 1, 1};
        }
        for (int i = 0; i < kPoints; ++i) {
            Primitive& p = prims[static_cast<std::size_t>(i)];
            p.parentMatrix = &parents[i % kParents];
            p.parentScale = &scales[i % kParents];
            // With w at 1, the q.w terms in the hand loop add the parent matrix's entries 12 to 14
            // in full.
            p.position = pfx::math::Vector{unit(random), unit(random), unit(random), 1};
            p.modifierOffset = pfx::math::Vector{0.1f * unit(random), 0, 0, 1};
            p.pointSize = unit(random);
            p.colour = pfx::math::Vector{unit(random), unit(random), unit(random), unit(random)};
        }
        // The live list is a permutation of every index from 0 to kPoints - 1. Shuffling it makes
        // each read of prims jump through memory instead of walking it in order.
        std::iota(live.begin(), live.end(), 0);
        std::shuffle(live.begin(), live.end(), random);
    }

    pfx::math::Matrix parents[kParents];
    pfx::math::Vector scales[kParents];
    std::vector<Primitive> prims;
    std::vector<std::int32_t> live;
    std::vector<std::uint8_t> out;
};

std::uint32_t Byte(float v) { return static_cast<std::uint32_t>(pfx::math::TruncToInt32(v) & 0xFF); }

// The straight member's bytes written inline.
void HandLoop(Scene& scene)
{
    std::uint8_t* out = scene.out.data();
    // The output advances 20 bytes per live-list entry, so vertices come out in list order rather
    // than in primitive order.
    for (int k = 0; k < kPoints; ++k, out += 20) {
        const Primitive& p = scene.prims[static_cast<std::size_t>(scene.live[static_cast<std::size_t>(k)])];
        const float* M = p.parentMatrix->m;
        const pfx::math::Vector& q = p.position;
        // Three parent-transformed coordinates plus the modifier offset, then the point size
        // scaled by the parent's x scale.
        const float vertex[4] = {q.x * M[0] + q.y * M[4] + q.z * M[8] + q.w * M[12] + p.modifierOffset.x,
                                 q.x * M[1] + q.y * M[5] + q.z * M[9] + q.w * M[13] + p.modifierOffset.y,
                                 q.x * M[2] + q.y * M[6] + q.z * M[10] + q.w * M[14] + p.modifierOffset.z,
                                 p.parentScale->x * p.pointSize};
        // Blue sits in the low byte and alpha in the high byte, so the memcpy stores B, G, R, A in
        // that order on a little-endian target.
        const std::uint32_t bgra = Byte(p.colour.z * 255.0f) | Byte(p.colour.y * 255.0f) << 8 |
                                   Byte(p.colour.x * 255.0f) << 16 | Byte(p.colour.w * 255.0f) << 24;
        std::memcpy(out, vertex, 16);
        std::memcpy(out + 16, &bgra, 4);
    }
}

void BM_HandLoop(benchmark::State& state)
{
    Scene scene;
    const auto writer = [&] {
        pfx::draw::SimpleParticle::WriteVertices_Straight(scene.prims.data(), scene.live.data(), kPoints,
                                                          scene.out.data());
    };
    const auto hand = [&] { HandLoop(scene); };
    // The hand loop is timed only when the check returns true, that is, after its bytes match the
    // writer's.
    if (Bench::Fx::HandLoopWritesTheWritersBytes(state, scene.out.data(), scene.out.size(), writer, hand)) {
        Bench::Fx::TimeEach(state, hand);
    }
}

// Argument: 0 straight, 1 premultiplied.
void BM_Writer(benchmark::State& state)
{
    Scene scene;
    // Both writers must share one function type for the conditional to yield a single function
    // pointer.
    const auto writer = state.range(0) == 0 ? pfx::draw::SimpleParticle::WriteVertices_Straight
                                            : pfx::draw::SimpleParticle::WriteVertices_Premultiplied;
    Bench::Fx::TimeEach(state, [&] { writer(scene.prims.data(), scene.live.data(), kPoints, scene.out.data()); });
}

void BM_Memcpy(benchmark::State& state)
{
    Scene scene;
    // Copying a buffer of the output's size gives the bare memory-write cost to set beside the
    // writers.
    std::vector<std::uint8_t> source(scene.out.size(), 1);
    for (auto _ : state) {
        std::memcpy(scene.out.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_HandLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Writer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
