/*
 * Tests Model::WriteVertices, which turns model primitives into ModelInstance records holding a
 * world matrix, a colour, a time and a texture offset, chosen by the resource's orientation mode.
 * ModelScene builds a one-node image with the Fxb writer, relocates it and reads a res::Model from
 * it. It then fills every primitive with the same values and pre-fills the output, plus one spare
 * record, with 0xCD. Each test changes the mode, the premultiplied flag or resource fields, calls
 * Write, and reads matrix rows back through Row, where row 3 holds the position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/writers/ModelWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw {
namespace {

namespace Fxb = Fixture::Fxb;

// A Model record from a generated image and primitives with the common set-up: identity parent,
// unit scales, position (3, 4, 5, 1), colour (1, 0.5, 0, 0.5), no recorded movement.
struct ModelScene {
    // The output gets one more record than there are primitives; that spare record is never
    // written and shows any write past the slice.
    explicit ModelScene(int count = 1)
        : prims(static_cast<std::size_t>(count)),
          lives(static_cast<std::size_t>(count)),
          out(static_cast<std::size_t>(count) + 1)
    {
        Fxb::File file;
        file.root.Add(Fxb::Node(Fxb::kModel));
        image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
        // Records are read only after Relocate has succeeded; index 1 is the record the Model
        // resource is built from.
        EXPECT_TRUE(image->Relocate());
        res = std::make_unique<res::Model>(*image, image->Records()[1]);
        for (std::size_t i = 0; i < prims.size(); ++i) {
            prim::model::Primitive& p = prims[i];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            p.position = math::Vector{3, 4, 5, 1};
            p.scale = math::Vector{1, 1, 1, 1};
            p.modifierOffset = math::Vector{0, 0, 0, 1};
            p.previousWorldPosition = math::Vector{0, 0, 0, 1};
            p.motionDelta = math::Vector{0, 0, 0, 1};
            p.colour = math::Vector{1, 0.5f, 0, 0.5f};
            live.push_back(static_cast<std::int32_t>(i));
        }
        // 0xCD in every byte makes each field the writer leaves untouched easy to spot, as the
        // collapsed-record test checks on the spare record.
        std::memset(out.data(), 0xCD, out.size() * sizeof(ModelInstance));
    }

    // The mode is stored on the shared resource before each call, so one scene can be written
    // again under another mode.
    void Write(std::int32_t mode, std::uint8_t premultiplied = 0)
    {
        res->orientationMode = mode;
        Model::WriteVertices(params, out.data(), live.data(), prims.data(), lives.data(),
                             static_cast<std::int32_t>(prims.size()), info, *res, premultiplied);
    }
    // Reads four floats from world starting at 4 × row, so row 3 is world[12..15].
    math::Vector Row(int row, int record = 0) const
    {
        const float* w = out[static_cast<std::size_t>(record)].world;
        return math::Vector{w[4 * row], w[4 * row + 1], w[4 * row + 2], w[4 * row + 3]};
    }

    std::unique_ptr<fxsln::Image> image;
    std::unique_ptr<res::Model> res;
    math::Matrix parent;
    math::Vector parentScale{1, 1, 1, 1};
    std::vector<prim::model::Primitive> prims;
    std::vector<prim::Life> lives;
    std::vector<std::int32_t> live;
    std::vector<ModelInstance> out;
    DrawInfo info;
    QuadDrawParams params;
};

// A tolerance of 0.0f turns every check into an exact comparison.
void ExpectRow(const math::Vector& row, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(row.x, x, tolerance);
    EXPECT_NEAR(row.y, y, tolerance);
    EXPECT_NEAR(row.z, z, tolerance);
    EXPECT_NEAR(row.w, w, tolerance);
}

// Row 3 is position (3, 4, 5) plus the offset (1, 0, 0), giving (4, 4, 5, 1), and the flag does
// not change the result in mode 0.
TEST(ModelWriterTest, ModeZeroUnderAnIdentityCameraWritesIdentityRowsAndThePosition)
{
    for (const std::uint8_t premultiplied : {0, 1}) {
        ModelScene scene;
        scene.prims[0].modifierOffset = math::Vector{1, 0, 0, 1};
        scene.Write(0, premultiplied);
        ExpectRow(scene.Row(0), 1, 0, 0, 0);
        ExpectRow(scene.Row(1), 0, 1, 0, 0);
        ExpectRow(scene.Row(2), 0, 0, 1, 0);
        ExpectRow(scene.Row(3), 4, 4, 5, 1);
    }
}

// The straight writer is expected to match X, Y, Z rotations applied in that order, and the
// premultiplied one Z, X, Y; only the first 12 floats (rows 0 to 2) are compared.
TEST(ModelWriterTest, ModeOneEulerOrderByFamily)
{
    struct Case {
        math::Vector rotation;
        bool familiesEqual;
    };
    // In the first case z is 0, so both orders give the same matrix; in the second, x and z are
    // both nonzero and the two orders differ.
    const Case cases[] = {{{0.5f, 0.5f, 0, 0}, true}, {{0.5f, 0, 0.5f, 0}, false}};
    for (const Case& c : cases) {
        ModelScene straight, premultiplied;
        straight.prims[0].rotation = premultiplied.prims[0].rotation = c.rotation;
        straight.Write(1, 0);
        premultiplied.Write(1, 1);
        // Rx then Rz against Rz then Rx, by hand.
        math::Matrix xz, zx;
        math::Matrix::RotateX(c.rotation.x, xz);
        math::Matrix::RotateY(c.rotation.y, xz);
        math::Matrix::RotateZ(c.rotation.z, xz);
        math::Matrix::RotateZ(c.rotation.z, zx);
        math::Matrix::RotateX(c.rotation.x, zx);
        math::Matrix::RotateY(c.rotation.y, zx);
        bool equal = true;
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(straight.out[0].world[k], xz.m[k], 1e-6f) << k;
            EXPECT_NEAR(premultiplied.out[0].world[k], zx.m[k], 1e-6f) << k;
            equal = equal && straight.out[0].world[k] == premultiplied.out[0].world[k];
        }
        EXPECT_EQ(equal, c.familiesEqual);
    }
}

// The parent translation is still applied even though w is 0: 3 + 0.5 + 10 = 13.5, 4 + 20 = 24, 5
// + 30 = 35.
TEST(ModelWriterTest, ModeOneTakesPositionWAsOne)
{
    ModelScene scene;
    math::Matrix::SetTranslationRow(scene.parent, 10, 20, 30);
    scene.prims[0].position.w = 0.0f;
    scene.prims[0].modifierOffset = math::Vector{0.5f, 0, 0, 1};
    scene.Write(1);
    ExpectRow(scene.Row(3), 13.5f, 24, 35, 1);
}

TEST(ModelWriterTest, ModeThreeTurnsLocalYOntoTheMovement)
{
    struct Case {
        math::Vector movement;
        math::Vector y, x;
    };
    // Local Y is the normalised movement: (0, 2, 0) gives (0, 1, 0), and (3, 0, 0) gives (1, 0, 0)
    // with local X (0, -1, 0).
    const Case cases[] = {{{0, 2, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}},
                          {{0, -2, 0, 1}, {0, -1, 0, 0}, {-1, 0, 0, 0}},
                          {{3, 0, 0, 1}, {1, 0, 0, 0}, {0, -1, 0, 0}}};
    for (const std::int32_t mode : {3, 4}) {
        for (const Case& c : cases) {
            ModelScene scene;
            // Unmoved since the record: the recorded movement gives the heading.
            scene.prims[0].previousWorldPosition = math::Vector{3, 4, 5, 1};
            scene.prims[0].motionDelta = c.movement;
            scene.info.cameraMatrix.At(3, 2) = -10.0f;
            scene.Write(mode);
            ExpectRow(scene.Row(1), c.y.x, c.y.y, c.y.z, 0, 1e-6f);
            // Only mode 3 has its X row checked.
            if (mode == 3) {
                ExpectRow(scene.Row(0), c.x.x, c.x.y, c.x.z, 0, 1e-6f);
            }
            ExpectRow(scene.Row(3), 3, 4, 5, 1);
        }
    }
}

// Movement (0, 0, 0, 1) and modes without a writer: zero extent at W, coloured all the same,
// never a stale record.
TEST(ModelWriterTest, CollapsedRecordsSitAtTheWorldPosition)
{
    for (const std::int32_t mode : {3, 4, 5, -1}) {
        ModelScene scene;
        scene.Write(mode);
        for (int row = 0; row < 3; ++row) {
            ExpectRow(scene.Row(row), 0, 0, 0, 0, 0.0f);
        }
        ExpectRow(scene.Row(3), 3, 4, 5, 1, 0.0f);
        EXPECT_EQ(scene.out[0].color[0], 1.0f) << mode;
        // Nothing past the slice.
        std::uint8_t guard[sizeof(ModelInstance)];
        std::memset(guard, 0xCD, sizeof guard);
        EXPECT_EQ(std::memcmp(&scene.out[1], guard, sizeof guard), 0) << mode;
    }
}

TEST(ModelWriterTest, ColourTimeAndOffset)
{
    struct Case {
        std::uint8_t premultiplied;
        std::int32_t blendMode;
        float r, g;
    };
    const Case cases[] = {{1, 4, 0.5f, 0.25f}, {1, 5, 0.5f, 0.25f}, {1, 1, 1, 0.5f}, {0, 4, 1, 0.5f}};
    for (const Case& c : cases) {
        ModelScene scene;
        scene.res->blendMode = c.blendMode;
        // 98304 is 1.5 × 65536, and the time field is expected to be 1.5.
        scene.lives[0].age = 98304;
        scene.prims[0].textureScroll[0] = 0.25f;
        scene.Write(0, c.premultiplied);
        // Only the premultiplied flag combined with blend mode 4 or 5 multiplies red and green by
        // the alpha of 0.5 (1 to 0.5 and 0.5 to 0.25); alpha itself stays 0.5.
        EXPECT_EQ(scene.out[0].color[0], c.r);
        EXPECT_EQ(scene.out[0].color[1], c.g);
        EXPECT_EQ(scene.out[0].color[2], 0.0f);
        EXPECT_EQ(scene.out[0].color[3], 0.5f);
        EXPECT_EQ(scene.out[0].time, 1.5f);
        EXPECT_EQ(scene.out[0].uvOffset[0], 0.25f);
        EXPECT_EQ(scene.out[0].uvOffset[1], 0.0f);
    }
}

// Directions a rounding step off +Y or -Y: the arc cosine's argument is clamped, nothing is NaN.
TEST(ModelWriterTest, ArcCosinesAreClamped)
{
    for (int k = 0; k < 400; ++k) {
        ModelScene scene;
        // The tilt runs over 0 to 19 × 1e-7 and the length of y over 1 to 1 + 19 × 1e-7, upward
        // for k below 200 and downward after that; modes 3 and 4 alternate.
        const float tilt = static_cast<float>(k % 20) * 1e-7f;
        const float sign = k < 200 ? 1.0f : -1.0f;
        scene.prims[0].motionDelta = math::Vector{tilt, sign * (1.0f + static_cast<float>(k / 20) * 1e-7f), tilt, 1};
        scene.prims[0].previousWorldPosition = math::Vector{3, 4, 5, 1};
        scene.info.cameraMatrix.At(3, 0) = 7.0f;
        scene.Write(k % 2 == 0 ? 3 : 4);
        for (int i = 0; i < 16; ++i) {
            // ASSERT stops at the first NaN, so one bad trial does not flood the output.
            ASSERT_FALSE(std::isnan(scene.out[0].world[i])) << k << " " << i;
        }
    }
}

TEST(ModelWriterTest, TheDispatcherRecordsMovementForModesThreeAndFourOrACollisionChild)
{
    struct Case {
        std::int32_t mode;
        bool collision;
        bool records;
    };
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, true},
                          {4, false, true},  {5, false, false}, {5, true, true},   {0, true, true}};
    for (const Case& c : cases) {
        ModelScene scene;
        scene.res->hasCollisionChild = c.collision;
        scene.Write(c.mode);
        // The primitive starts at the origin, so a recording writer leaves the previous position x
        // at 3 and a movement y of 4, the y step from (0, 0, 0) to (3, 4, 5).
        EXPECT_EQ(scene.prims[0].previousWorldPosition.x, c.records ? 3.0f : 0.0f) << c.mode << " " << c.collision;
        EXPECT_EQ(scene.prims[0].motionDelta.y, c.records ? 4.0f : 0.0f) << c.mode << " " << c.collision;
    }
}

TEST(ModelWriterTest, ModeTwoFacesTheEyePoint)
{
    ModelScene scene;
    // The eye is 10 units along +z from the position (3, 4, 5); in the second call it is 10 units
    // along +x, so local Z turns to (1, 0, 0).
    scene.params.eyePoint = math::Vector{3, 4, 15, 1};
    scene.Write(2);
    // Local +Z toward the eye (+z), +X horizontal.
    ExpectRow(scene.Row(2), 0, 0, 1, 0, 1e-6f);
    ExpectRow(scene.Row(0), 1, 0, 0, 0, 1e-6f);
    scene.params.eyePoint = math::Vector{13, 4, 5, 1};
    scene.Write(2);
    ExpectRow(scene.Row(2), 1, 0, 0, 0, 1e-6f);
}

}  // namespace
}  // namespace pfx::draw
