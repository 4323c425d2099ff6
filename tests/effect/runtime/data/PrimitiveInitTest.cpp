/*
 * Checks the start-of-life setup of quad primitives and the per-frame life step. QuadImage writes
 * a Quad with chosen scale, rotation, shape and position modes and one spread value for every
 * spread field. Initialise seeds a Random with 77 and runs InitializeLife then InitializeTransform
 * on it, returning the generator so its state can be compared. Other tests check clamped lives and
 * box-shell offsets, and that ListLives over a range agrees with AgeAndTestLive applied block by
 * block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/data/PrimitiveInit.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/fxsln/Image.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;

struct Modes {
    std::int32_t scale;
    bool uniform;
    std::int32_t rotation;
    std::int32_t shape;
    std::int32_t position;
    bool along;
};

std::unique_ptr<fxsln::Image> QuadImage(const Modes& m, float spread)
{
    Fxb::Node quad(Fxb::kQuad);
    // A nonzero spread also gives the life a spread of 4 and the start delay a spread of 2, so
    // those draws are covered too.
    quad.Life(10, spread > 0 ? 4 : 0).StartDelay(2, spread > 0 ? 2 : 0);
    quad.Word(Q::kScaleMode, m.scale).Byte(Q::kUniformScale, m.uniform ? 1 : 0);
    quad.Word(Q::kRotationMode, m.rotation).Word(Q::kShapeMode, m.shape).Word(Q::kPositionMode, m.position);
    quad.Byte(Q::kAlongShapeDirection, m.along ? 1 : 0);
    quad.Vector(Q::kShapeSize, 2, 3, 4).Float(Q::kShapeInnerRatio, 0.25f);
    quad.Float(Q::kShapeAngleA + 4, 90.0f).Float(Q::kShapeAngleB + 4, 360.0f);
    for (const std::uint32_t field : {Q::kScaleSpread, Q::kScaleVelocitySpread, Q::kScaleAccelerationSpread,
                                      Q::kRotationSpread, Q::kAngularVelocitySpread, Q::kPositionSpread,
                                      Q::kVelocitySpread, Q::kAccelerationSpread}) {
        quad.Vector(field, spread, spread, spread);
    }
    // Every curve gets the same two keys in both images, so only the spreads differ between them.
    Fxb::VectorKey key;
    key.value[0] = 1.0f;
    for (const std::uint32_t field : {Q::kScaleCurve, Q::kRotationCurve, Q::kPositionCurve, Q::kVelocityCurve}) {
        quad.VectorCurve(field, {key, key});
    }
    Fxb::File file;
    file.root.Add(std::move(quad));
    auto image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
    EXPECT_TRUE(image->Relocate());
    return image;
}

Random Initialise(const fxsln::Image& image, prim::quad::Primitive& p)
{
    // TransformFields reads record 1, the Quad.
    const prim::TransformFields fields(image, image.Records()[1], 0);
    Random random;
    random.Seed(77);
    prim::Life life;
    // Life is set up before the transform with the same generator, so the returned state reflects
    // the draws of both steps.
    prim::InitializeLife(life, fields, random);
    prim::InitializeTransform(p, fields, random, prim::TargetIdentity(0, 3));
    return random;
}

TEST(PrimitiveInitTest, TheNumberOfDrawsDoesNotDependOnSpreads)
{
    int cases = 0;
    for (std::int32_t scale = 0; scale <= 4; ++scale) {
        for (const bool uniform : {false, true}) {
            for (std::int32_t rotation = 0; rotation <= 4; ++rotation) {
                for (std::int32_t shape = 0; shape <= 5; ++shape) {
                    for (std::int32_t position = 0; position <= 4; ++position) {
                        for (const bool along : {false, true}) {
                            const Modes m{scale, uniform, rotation, shape, position, along};
                            prim::quad::Primitive a;
                            prim::quad::Primitive b;
                            const Random withSpread = Initialise(*QuadImage(m, 0.5f), a);
                            const Random without = Initialise(*QuadImage(m, 0.0f), b);
                            // Both images start from seed 77, so equal generator state afterwards
                            // means the image with spread and the one without took the same number
                            // of draws.
                            EXPECT_EQ(withSpread.w, without.w)
                                << scale << uniform << rotation << shape << position << along;
                            EXPECT_EQ(withSpread.x, without.x);
                            EXPECT_GE(b.scale.x, 0.0f);
                            ++cases;
                        }
                    }
                }
            }
        }
    }
    // 5·2·5·6·5·2 = 3000 mode combinations must all have run.
    EXPECT_EQ(cases, 5 * 2 * 5 * 6 * 5 * 2);
}

TEST(PrimitiveInitTest, LifeAndShapeCases)
{
    // A life spread larger than the life can draw a negative life: it becomes 0 and the
    // inverse life infinity.
    Fxb::Node quad(Fxb::kQuad);
    // Life 1 with spread 5 lets the drawn life fall below zero.
    quad.Life(1, 5).Word(Q::kShapeMode, 1).Vector(Q::kShapeSize, 2, 3, 4).Float(Q::kShapeInnerRatio, 1.0f);
    Fxb::File file;
    file.root.Add(std::move(quad));
    fxsln::Image image(Fxb::Write(file).bytes);
    ASSERT_TRUE(image.Relocate());
    const prim::TransformFields fields(image, image.Records()[1], 0);
    Random random;
    random.Seed(1);
    int zeroLives = 0;
    for (int i = 0; i < 200; ++i) {
        prim::quad::Primitive p;
        prim::Life life;
        prim::InitializeLife(life, fields, random);
        // Here the target is 0 rather than TargetIdentity(0, 3).
        prim::InitializeTransform(p, fields, random, 0);
        EXPECT_GE(life.life, 0);
        if (life.life == 0) {
            ++zeroLives;
            EXPECT_TRUE(std::isinf(life.inverseLife));
        }
        EXPECT_EQ(life.newborn, 1);
        EXPECT_EQ(life.age, 0);
        // Box shell with inner ratio 1: one component on the surface.
        const float size[3] = {2, 3, 4};
        const float o[3] = {p.shapeOffset.x, p.shapeOffset.y, p.shapeOffset.z};
        bool onSurface = false;
        for (int k = 0; k < 3; ++k) {
            // The tolerance scales with the size; for the size of 4 it allows 8e-6.
            onSurface = onSurface || std::fabs(std::fabs(o[k]) - size[k]) <= size[k] * 2e-6f;
        }
        EXPECT_TRUE(onSurface) << o[0] << " " << o[1] << " " << o[2];
        EXPECT_NEAR(math::Length3(p.shapeDirection), 1.0f, 1e-6f);
    }
    // Over 200 seeded draws at least one life must have been clamped to 0, or the clamp goes
    // unchecked.
    EXPECT_GT(zeroLives, 0);
}

std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The listing pass over a pool agrees, field for field and in its list, with the one-block step
// on every kind of block: ageing or not, in its start delay, at and past its life, with 16.16
// ages that wrap and lives that did, at rates other than 1, over stretches of odd length.
TEST(PrimitiveInitTest, ListingAgreesWithTheOneBlockStep)
{
    // Ages and lives are 16.16 fixed point, so 10 * 65536 is 10. The cases cover newborns,
    // negative ages, blocks that don't age, ages at and past the life, non-positive lives, and
    // lives and ages at kMax, where a step overflows.
    constexpr std::int32_t kMax = 0x7FFFFFFF;
    struct Case {
        std::int32_t life, age;
        std::uint8_t noAgeing, newborn;
    };
    const Case cases[] = {
        {10 * 65536, 0, 0, 1},           {10 * 65536, 3 * 65536, 0, 0},   {10 * 65536, 9 * 65536, 0, 0},
        {10 * 65536, 10 * 65536, 0, 0},  {10 * 65536, 11 * 65536, 0, 0},  {10 * 65536, -65536, 0, 1},
        {10 * 65536, -2 * 65536, 0, 1},  {10 * 65536, 3 * 65536, 1, 0},   {10 * 65536, 0, 1, 1},
        {10 * 65536, 12 * 65536, 1, 0},  {kMax, kMax - 10, 0, 0},         {kMax, kMax, 0, 0},
        {-65536, 0, 0, 1},               {0, 0, 0, 1},                    {0, -65536, 0, 1},
        {65536, 65535, 0, 0},            {65536, 1, 0, 0},
    };
    constexpr std::int32_t kCount = static_cast<std::int32_t>(sizeof(cases) / sizeof(cases[0]));
    for (const float rate : {1.0f, 0.5f, 3.0f}) {
        for (const std::int32_t timeStep : {65536, 32768, 1}) {
            for (std::int32_t first = 0; first < 3; ++first) {
                // first 0..2 and last kCount-2..kCount give stretches of odd and even length. The
                // check over every block then confirms that blocks outside [first, last) stay
                // untouched.
                for (std::int32_t last = kCount - 2; last <= kCount; ++last) {
                    prim::Life pool[kCount];
                    prim::Life expected[kCount];
                    for (std::int32_t i = 0; i < kCount; ++i) {
                        const Case& c = cases[i];
                        // A positive life gets 65536 / life (10 * 65536 gives 0.1); other lives
                        // get 0.1 too.
                        const float inverseLife = c.life > 0 ? 65536.0f / static_cast<float>(c.life) : 0.1f;
                        pool[i] = prim::Life{c.life, c.age, 0.75f, inverseLife, c.noAgeing, c.newborn};
                        expected[i] = pool[i];
                    }
                    std::int32_t list[kCount] = {};
                    std::int32_t* cursor = list;
                    // ListLives writes the indices of live blocks through cursor and advances it.
                    // The test expects it to return their count and leave cursor just past the
                    // last one.
                    const std::int32_t listed = prim::ListLives(pool, first, last, cursor, timeStep, rate);
                    std::vector<std::int32_t> expectedList;
                    for (std::int32_t i = first; i < last; ++i) {
                        if (prim::AgeAndTestLive(expected[i], timeStep, rate)) {
                            expectedList.push_back(i);
                        }
                    }
                    const std::string where = "rate " + std::to_string(rate) + " step " + std::to_string(timeStep) +
                                              " [" + std::to_string(first) + ", " + std::to_string(last) + ")";
                    ASSERT_EQ(listed, static_cast<std::int32_t>(expectedList.size())) << where;
                    EXPECT_EQ(cursor, list + listed) << where;
                    EXPECT_EQ(std::vector<std::int32_t>(list, list + listed), expectedList) << where;
                    for (std::int32_t i = 0; i < kCount; ++i) {
                        const prim::Life& a = pool[i];
                        const prim::Life& b = expected[i];
                        // remaining and inverseLife are compared by bits, so infinities, NaNs and
                        // signed zeros must match exactly.
                        EXPECT_TRUE(a.life == b.life && a.age == b.age && a.noAgeing == b.noAgeing &&
                                    a.newborn == b.newborn && Bits(a.remaining) == Bits(b.remaining) &&
                                    Bits(a.inverseLife) == Bits(b.inverseLife))
                            << where << " block " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace pfx
