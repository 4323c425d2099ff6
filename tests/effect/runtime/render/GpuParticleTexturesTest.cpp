/*
 * Checks the CPU-built textures and vertex tables of the GPU particle path against values worked
 * out independently. These are the noise volume against a generator written out again, the dot
 * sprite at chosen distances, the index vertices and both ramps in each mode. Each test compares
 * single entries, so a changed formula fails at a specific index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/runtime/render/GpuParticleTextures.h"

namespace pfx {
namespace {

TEST(GpuParticleTexturesTest, NoiseBytesFollowAnIndependentXorshift128)
{
    for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
        // The seeding and the generator written out again here.
        std::uint32_t x = 427229986u * (seed ^ (seed >> 30));
        std::uint32_t y = 427229986u * (x ^ (x >> 30)) + 1u;
        std::uint32_t z = 427229986u * (y ^ (y >> 30)) + 2u;
        std::uint32_t w = 427229986u * (z ^ (z >> 30)) + 3u;
        const std::vector<std::uint8_t> texels = NoiseVolumeTexels(seed);
        ASSERT_EQ(texels.size(), 32u * 32u * 32u);
        for (std::size_t i = 0; i < texels.size(); ++i) {
            const std::uint32_t t = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ t ^ (t >> 8);
            // The 1.000001 factor and the float cast are repeated exactly, because the ASSERT
            // needs equal bytes and a result one below a step would truncate to a different byte.
            const float f = static_cast<float>(w / 4294967296.0 * 1.000001);
            ASSERT_EQ(texels[i], static_cast<std::uint8_t>(std::trunc(255.0f * f))) << "seed " << seed << " texel " << i;
        }
    }
}

TEST(GpuParticleTexturesTest, TheDotIsSolidInsideAndFadesToNothingAt16)
{
    const std::vector<std::uint32_t> dot = ParticleDotTexels();
    ASSERT_EQ(dot.size(), 32u * 32u);
    auto at = [&](int x, int y) { return dot[static_cast<std::size_t>(y * 32 + x)]; };
    EXPECT_EQ(at(16, 16), 0xFFFFFFFFu);
    // Traced: (16 - 12) / 8 = 0.5, which comes out as 0x80 in all four bytes.
    EXPECT_EQ(at(16, 4), 0x80808080u);  // distance 12: half way
    EXPECT_EQ(at(0, 16), 0u);  // distance 16
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(24, 16), 0xFFFFFFFFu);  // distance 8: (16 - 8) / 8 = 1
    EXPECT_EQ(at(16, 10), 0xFFFFFFFFu);
}

TEST(GpuParticleTexturesTest, IndexVerticesSitAtTexelCentres)
{
    const std::vector<float> vertices = IndexVertices(4);
    ASSERT_EQ(vertices.size(), 32u);
    // Vertex i x N + j is particle (j, i).
    EXPECT_FLOAT_EQ(vertices[0], 0.125f);
    EXPECT_FLOAT_EQ(vertices[1], 0.125f);
    // Particle (3, 1) of a 4-wide grid: x = (3 + 0.5) / 4 = 0.875, and on the next line y = (1 +
    // 0.5) / 4 = 0.375.
    EXPECT_FLOAT_EQ(vertices[2 * (1 * 4 + 3)], 0.875f);
    EXPECT_FLOAT_EQ(vertices[2 * (1 * 4 + 3) + 1], 0.375f);
    EXPECT_TRUE(IndexVertices(0).empty());
}

TEST(GpuParticleTexturesTest, AlphaRampByMode)
{
    const std::vector<std::uint8_t> constant = AlphaRamp(0, 0.5f, nullptr);
    // 0.5 × 255 = 127.5 gives 127, so the byte is truncated, not rounded.
    EXPECT_EQ(constant[0], 127);
    EXPECT_EQ(constant[255], 127);
    const std::vector<std::uint8_t> curve = AlphaRamp(1, 0.5f, [](float t) { return 1.0f - t; });
    EXPECT_EQ(curve[0], 255);
    EXPECT_EQ(curve[128], 127);
    EXPECT_EQ(curve[255], 0);  // 1 - 255/256 = 0.0039 -> 0.996 -> 0
    const std::vector<std::uint8_t> clamped = AlphaRamp(1, 0.0f, [](float) { return 3.0f; });
    EXPECT_EQ(clamped[10], 255);
}

TEST(GpuParticleTexturesTest, PatternRampByMode)
{
    std::vector<std::uint32_t> ramp;
    ASSERT_TRUE(PatternRamp(0, {}, 1, {}, false, ramp));
    EXPECT_EQ(ramp[0], 0xFF0000FFu);  // u 0, v 0, width 1, height 1
    EXPECT_EQ(ramp[255], 0xFF0000FFu);

    RampPattern pattern;
    pattern.count = 2;
    pattern.cellWidth = 0.5f;
    pattern.cellHeight = 1.0f;
    pattern.origins = {{0.0f, 0.0f}, {0.5f, 0.0f}};
    ASSERT_TRUE(PatternRamp(1, pattern, 3, {}, false, ramp));
    // With three entries per cell and two cells, entries 0–2 use cell 0 and 3–5 use cell 1, and
    // entry 6 wraps back to cell 0. The byte that changes at entry 3 is the second origin's u of
    // 0.5, stored as 0x7F.
    EXPECT_EQ(ramp[2], 0xFF00007Fu);
    EXPECT_EQ(ramp[3], 0xFF7F007Fu);
    EXPECT_EQ(ramp[6], 0xFF00007Fu);

    const std::vector<RampFrame> frames = {{{0.0f, 0.0f, 0.25f, 0.25f}, 2}, {{0.5f, 0.5f, 0.25f, 0.25f}, 1}};
    ASSERT_TRUE(PatternRamp(3, {}, 1, frames, true, ramp));
    EXPECT_EQ(ramp[0], ramp[1]);
    // Frame 0 lasts two entries and frame 1 lasts one, so entry 2 is frame 1, whose 0.25 and 0.5
    // become 0x3F and 0x7F. With looping on, entry 3 starts frame 0 again.
    EXPECT_EQ(ramp[2], 0x3F7F7F3Fu);
    EXPECT_EQ(ramp[3], ramp[0]);
    ASSERT_TRUE(PatternRamp(3, {}, 1, frames, false, ramp));
    // Without looping, the last frame is held through entry 255.
    EXPECT_EQ(ramp[3], 0x3F7F7F3Fu);
    EXPECT_EQ(ramp[255], 0x3F7F7F3Fu);

    // Mode 2 is refused and leaves entry 0 at zero.
    EXPECT_FALSE(PatternRamp(2, {}, 1, {}, false, ramp));
    EXPECT_EQ(ramp[0], 0u);
}

}  // namespace
}  // namespace pfx
