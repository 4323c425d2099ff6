/*
 * Tests the primitive initialisation helpers directly, on one Quad record written and relocated in
 * memory rather than through an emitter. QuadImage builds that image for one choice of modes and
 * spreads, and Initialise runs life and then transform initialisation from a generator seeded with
 * 77, returning the generator so its state afterwards can be compared. The first test crosses
 * every mode combination with and without spreads; the second draws 200 lives and box-shell
 * offsets from one seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Primitive.h"
#include "effect/runtime/instance/PrimitiveInit.h"
#include "effect/runtime/instance/Random.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;

// The mode words and flags written into one Quad record; each field is one axis of the grid the
// first test crosses.
struct Modes {
    std::int32_t scale;
    bool uniform;
    std::int32_t rotation;
    std::int32_t shape;
    std::int32_t position;
    bool along;
};

// A spread above 0 also gives a life spread of 4 and a start-delay spread of 2, so the two images
// differ in every spread the initialiser reads and in nothing else.
std::unique_ptr<fxsln::Image> QuadImage(const Modes& m, float spread)
{
    Fxb::Node quad(Fxb::kQuad);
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
    // Two identical keys with value[0] set to 1 give each curve mode data to read whichever mode
    // is chosen.
    Fxb::VectorKey key;
    key.value[0] = 1.0f;
    for (const std::uint32_t field : {Q::kScaleCurve, Q::kRotationCurve, Q::kPositionCurve, Q::kVelocityCurve}) {
        quad.VectorCurve(field, {key, key});
    }
    Fxb::File file;
    file.root.Add(std::move(quad));
    // The image holds the written bytes; Relocate must succeed before Records() is read.
    auto image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
    EXPECT_TRUE(image->Relocate());
    return image;
}

// Life is drawn before the transform from one generator, so the returned copy reflects the draws
// of both steps in that order.
Random Initialise(const fxsln::Image& image, prim::quad::Primitive& p)
{
    const prim::TransformFields fields(image, image.Records()[1], 0);
    Random random;
    random.Seed(77);
    prim::Life life;
    prim::InitializeLife(life, fields, random);
    prim::InitializeTransform(p, fields, random, prim::TargetIdentity(0, 3));
    return random;
}

// A zero spread must still use the same draws as a non-zero one, so the generator's w and x match
// after every mode combination; b, drawn without spreads, must also get a non-negative scale.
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
    // 5 scale modes by 2 uniform flags by 5 rotation by 6 shape by 5 position by 2 along flags is
    // 3000, so no loop was skipped.
    EXPECT_EQ(cases, 5 * 2 * 5 * 6 * 5 * 2);
}

TEST(PrimitiveInitTest, LifeAndShapeCases)
{
    // A life spread larger than the life can draw a negative life: it becomes 0 and the
    // inverse life infinity.
    Fxb::Node quad(Fxb::kQuad);
    // Life 1 with spread 5 reaches below zero; shape mode 1 with inner ratio 1 leaves no room
    // inside the box.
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
        // Transform initialisation is called here with a target of 0 rather than TargetIdentity.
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
            // The tolerance is relative to the size: for z, size 4 allows 8e-6 off the face.
            onSurface = onSurface || std::fabs(std::fabs(o[k]) - size[k]) <= size[k] * 2e-6f;
        }
        EXPECT_TRUE(onSurface) << o[0] << " " << o[1] << " " << o[2];
        EXPECT_NEAR(math::Length3(p.shapeDirection), 1.0f, 1e-6f);
    }
    // Over 200 draws at least one life must clamp to 0, so the infinite inverse-life check above
    // actually ran.
    EXPECT_GT(zeroLives, 0);
}

}  // namespace
}  // namespace pfx
