/*
 * Checks the Random generator that effect instances draw from. The tests recompute its seeding
 * rule independently and check mode-driven seeding against the shared SeedCounter. They show that
 * a disabled generator keeps returning its current word. They also show that a zero-spread draw
 * still advances the state by as many steps as a full draw. Further tests bound the ranges of
 * Float, RandomInt and Wait, and check that PointOnMesh picks a triangle by comparing an area
 * target with prefix sums, giving ties to the earlier triangle. Each test seeds its own Random,
 * except where a disabled generator is handed a word directly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/instance/Generator.h"

namespace pfx {
namespace {

// The seeding rule written out independently: K (s ^ s >> 30) and three more rounds.
struct Expected {
    std::uint32_t x, y, z, w;
};
// Each word is the previous word xor its top two bits shifted down, times K, plus the round index,
// cut to 32 bits. The product is formed in 64 bits, so the mask is what truncates. Example: s = 0
// gives x = K * 0 + 0 = 0, then y = K * 0 + 1 = 1.
Expected SeedByHand(std::uint32_t s)
{
    const std::uint64_t K = 427229986u;
    const auto mix = [K](std::uint32_t v, std::uint32_t add) {
        return static_cast<std::uint32_t>((K * (v ^ (v >> 30)) + add) & 0xFFFFFFFFu);
    };
    Expected e{};
    e.x = mix(s, 0);
    e.y = mix(e.x, 1);
    e.z = mix(e.y, 2);
    e.w = mix(e.z, 3);
    return e;
}

TEST(RandomTest, SeedsFollowTheMultiplierRule)
{
    // Seed 0 is checked on its own as the traced case: the first round of 0 stays 0 and the second
    // only adds its index.
    Random zero;
    zero.Seed(0);
    EXPECT_EQ(zero.x, 0u);
    EXPECT_EQ(zero.y, 1u);
    // The seeds cover zero, one, the high bit alone and all bits set, so the v >> 30 term matters
    // in some cases and not in others.
    for (const std::uint32_t seed : {0u, 1u, 7u, 0x80000000u, 0xFFFFFFFFu, 123456789u}) {
        Random random;
        random.Seed(seed);
        const Expected e = SeedByHand(seed);
        EXPECT_EQ(random.x, e.x) << seed;
        EXPECT_EQ(random.y, e.y) << seed;
        EXPECT_EQ(random.z, e.z) << seed;
        EXPECT_EQ(random.w, e.w) << seed;
    }
    // Two generators with one seed draw one sequence.
    Random a;
    Random b;
    a.Seed(0);
    b.Seed(0);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a.NextUnit(), b.NextUnit());
    }
}

TEST(RandomTest, ModeZeroTakesTheNextCounterValueAndOtherModesKeepTheState)
{
    Random random;
    std::uint32_t used = 0;
    // SeedCounter is shared by every caller, so the expectation is taken from its value just
    // before the call rather than from a fixed number.
    const std::uint32_t before = SeedCounter.load();
    ASSERT_TRUE(random.SeedByMode(0, 99, used));
    EXPECT_EQ(used, before + 1);
    ASSERT_TRUE(random.SeedByMode(1, 99, used));
    EXPECT_EQ(used, 99u);
    const Random kept = random;
    // Mode 2 is refused. The call returns false, and neither the state word w nor the reported
    // seed changes.
    EXPECT_FALSE(random.SeedByMode(2, 5, used));
    EXPECT_EQ(random.w, kept.w);
    EXPECT_EQ(used, 99u);
}

TEST(RandomTest, ADisabledGeneratorRepeatsItsWord)
{
    Random random;
    random.Seed(5);
    // With enabled set to 0 the state does not step, so each Wait(3, 4) returns 3 + w % 4 from the
    // same w.
    random.enabled = 0;
    const std::uint32_t w = random.w;
    EXPECT_EQ(random.Wait(3, 4), static_cast<std::int32_t>(3 + w % 4));
    EXPECT_EQ(random.Wait(3, 4), static_cast<std::int32_t>(3 + w % 4));
    EXPECT_EQ(random.w, w);
}

TEST(RandomTest, ZeroSpreadDrawsStepAndReturnTheCentre)
{
    struct Case {
        const char* name;
        int steps;
        void (*draw)(Random&);
    };
    // The second field is the number of state steps the draw must use with zero spread: one for
    // scalar draws and three for the per-axis vector draws. The uniform range draws once, and with
    // the flag set every axis takes the x centre, so y and z also come out as 4.
    const Case cases[] = {
        {"float", 1, [](Random& r) { EXPECT_EQ(r.Float(2.5f, 0.0f), 2.5f); }},
        {"int", 1, [](Random& r) { EXPECT_EQ(r.RandomInt(-7, 0), -7); }},
        {"wait", 1, [](Random& r) { EXPECT_EQ(r.Wait(3, 0), 3); }},
        {"vector", 3,
         [](Random& r) {
             math::Vector out;
             r.UniformVector(out, math::Vector{1, 2, 3, 9}, math::Vector{});
             EXPECT_EQ(out.x, 1.0f);
             EXPECT_EQ(out.y, 2.0f);
             EXPECT_EQ(out.z, 3.0f);
             EXPECT_EQ(out.w, 1.0f);
         }},
        {"uniform range", 1,
         [](Random& r) {
             math::Vector out;
             r.RangeVector(out, math::Vector{4, 8, 9, 0}, math::Vector{0, 5, 5, 0}, true);
             EXPECT_EQ(out.x, 4.0f);
             EXPECT_EQ(out.y, 4.0f);
             EXPECT_EQ(out.z, 4.0f);
         }},
        {"symmetric", 3,
         [](Random& r) {
             math::Vector out;
             r.SymmetricVector(out, math::Vector{});
             EXPECT_EQ(out.x, 0.0f);
             EXPECT_EQ(out.w, 1.0f);
         }},
        {"interval", 1,
         [](Random& r) {
             res::GeneratorFields g;
             g.burstWait = 3;
             EXPECT_EQ(obj::Generator::RandomInterval(r, g), 3);
         }},
    };
    for (const Case& c : cases) {
        Random random;
        random.Seed(11);
        // The reference is a copy stepped by hand. Matching w and x afterwards show that the draw
        // used exactly c.steps steps, no more and no fewer.
        Random reference = random;
        c.draw(random);
        for (int i = 0; i < c.steps; ++i) {
            reference.Step();
        }
        EXPECT_EQ(random.w, reference.w) << c.name;
        EXPECT_EQ(random.x, reference.x) << c.name;
    }
}

// The curves skip a key's generator when its spread is 0: for every finite centre and any state
// of the generator the draw must be the centre (+0 for -0), bit for bit.
TEST(RandomTest, ADrawWithoutSpreadIsItsCentreWhateverTheGenerator)
{
    // The centres include both signed zeros, values below the normal range and both extremes, so
    // the centre rule is checked where sign or rounding could differ.
    const float centres[] = {-0.0f, 0.0f, 1e-40f, -1e-40f, 1.0f, -3.5f, 0.1f, FLT_MAX, -FLT_MAX, 1e-30f, 12345.678f};
    for (const float centre : centres) {
        for (const float spread : {0.0f, -0.0f}) {
            for (std::uint32_t seed = 0; seed < 2000; ++seed) {
                Random random;
                random.enabled = 1;
                // The loop index is scaled by a constant so the seeds are not all small
                // consecutive values.
                random.Seed(seed * 2654435761u);
                const float drawn = random.Float(centre, spread);
                const float expected = centre + 0.0f;
                // memcmp is used instead of ==, which would treat -0 and +0 as equal. centre +
                // 0.0f turns -0 into +0 and leaves every other centre unchanged.
                ASSERT_EQ(std::memcmp(&drawn, &expected, 4), 0) << centre << " seed " << seed;
            }
        }
    }
}

TEST(RandomTest, DrawsStayInTheirRanges)
{
    Random random;
    random.Seed(3);
    // Float(1, 0.5) lands in [0.5, 1.5) and RandomInt(10, 3) in [7, 13). Wait(0, 4) lands in [0,
    // 3], which matches 0 + w % 4 from the disabled-generator test.
    for (int i = 0; i < 1000; ++i) {
        const float f = random.Float(1.0f, 0.5f);
        EXPECT_GE(f, 0.5f);
        EXPECT_LT(f, 1.5f);
        const std::int32_t n = random.RandomInt(10, 3);
        EXPECT_GE(n, 7);
        EXPECT_LT(n, 13);
        const std::int32_t wait = random.Wait(0, 4);
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, 3);
    }
}

// Two triangles of areas 1 and 3; prefix sums 0 and 1.
struct TwoTriangles {
    // The first triangle, (0,0,0) (1,0,0) (0,2,0), has area 1. The second, (10,0,0) (12,0,0)
    // (10,3,0), has area 3, so the total is 4. Both normals are stored here as +z and +y, and the
    // expectations below read them back negated.
    std::vector<std::uint16_t> indices{0, 1, 2, 3, 4, 5};
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 2, 0, 10, 0, 0, 12, 0, 0, 10, 3, 0};
    std::vector<float> normals{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    std::vector<float> prefix{0.0f, 1.0f};

    // The surface only points into this object's vectors, so the TwoTriangles must outlive it. A
    // stride of 12 is three floats per vertex.
    model::MeshSurface Surface()
    {
        model::MeshSurface s;
        s.indexCount = 6;
        s.indices = indices.data();
        s.positions = reinterpret_cast<const std::uint8_t*>(positions.data());
        s.positionStride = 12;
        s.normals = reinterpret_cast<const std::uint8_t*>(normals.data());
        s.normalStride = 12;
        s.vertexCount = 6;
        s.totalArea = 4.0f;
        s.areaPrefix = prefix.data();
        return s;
    }
};

TEST(RandomTest, PointOnMeshPicksTheTriangleBeforeATiedPrefixSum)
{
    TwoTriangles mesh;
    const model::MeshSurface surface = mesh.Surface();
    // Seeded draws: the triangle follows the area target.
    int seen[2] = {0, 0};
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        Random random;
        random.Seed(seed);
        // probe makes the same first draw that PointOnMesh will make, which recovers the area
        // target u * 4 it compares with the prefix sums.
        Random probe = random;
        const double target = probe.NextUnit() * 4.0;
        math::Vector position;
        math::Vector normal;
        ASSERT_TRUE(random.PointOnMesh(surface, position, normal));
        // The second triangle lies at x >= 10, normal -y; the first at x <= 1, normal -z.
        const bool second = position.x >= 9.99f;
        // A target above 1 selects the second triangle. A target of exactly 1 is the tie that must
        // select the first.
        EXPECT_EQ(second, static_cast<float>(target) > 1.0f) << seed;
        EXPECT_NEAR(normal.y, second ? -1.0f : 0.0f, 1e-6);
        EXPECT_NEAR(normal.z, second ? 0.0f : -1.0f, 1e-6);
        EXPECT_EQ(position.w, 1.0f);
        ++seen[second ? 1 : 0];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // A disabled generator repeats a chosen word: w = 2^30 gives u = 0.25, a target of exactly
    // 1, the second triangle's prefix sum: the triangle before it is taken.
    struct Tie {
        std::uint32_t word;
        bool second;
    };
    // 0x40000100 lies just above the tie word, so its target passes 1 and lands in the second
    // triangle. Word 0 gives a target of 0, and all bits set gives a target just under 4.
    for (const Tie& tie : {Tie{0x40000000u, false}, Tie{0x40000100u, true}, Tie{0u, false}, Tie{0xFFFFFFFFu, true}}) {
        Random fixed;
        fixed.enabled = 0;
        fixed.w = tie.word;
        math::Vector position;
        math::Vector normal;
        ASSERT_TRUE(fixed.PointOnMesh(surface, position, normal));
        EXPECT_EQ(position.x >= 9.99f, tie.second) << tie.word;
    }

    Random random;
    math::Vector position;
    math::Vector normal;
    // A default surface has nothing to sample, and PointOnMesh reports that by returning false.
    model::MeshSurface empty;
    EXPECT_FALSE(random.PointOnMesh(empty, position, normal));
}

}  // namespace
}  // namespace pfx
