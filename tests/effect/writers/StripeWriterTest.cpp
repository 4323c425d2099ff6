/*
 * Tests Stripe::WriteVertices and Stripe::WriterFor. Each test builds a one-record image, fills a
 * buffer of two vertices per point that is ringed by guard bytes, and reads floats and bytes back
 * at fixed offsets. StripeScene owns the image, the record, the primitives and the output, and
 * Write passes all of them straight to the writer. A test therefore edits the record or the
 * primitives after construction and before Write. The offsets read here are position floats at 0,
 * 4 and 8, colour bytes at 12-15, the texture pair at 16 and 20, and, at stride 60, a 36-byte
 * frame from 24.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/writers/StripeWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw {
namespace {

namespace Fxb = Fixture::Fxb;
// Fill value for the output buffer: any byte still equal to it after a write was not touched by
// the writer.
constexpr std::uint8_t kGuard = 0xCD;

// A Stripe record from a generated image (white edges, uvMode 4 on layer 0, format 0), a row
// of points along +y with the common set-up, and an output buffer with guard bytes.
struct StripeScene {
    // Point j sits at y = j with unit scale and white edges, and live lists every index from 0 to
    // count-1 in order, so the writer sees each primitive. Each primitive holds pointers to parent
    // and parentScale, which are members of the same scene.
    explicit StripeScene(int count = 1, std::int32_t stride = 24) : stride(stride), prims(static_cast<std::size_t>(count))
    {
        Fxb::File file;
        file.root.Add(Fxb::Node(Fxb::kStripe));
        image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
        // Relocate must succeed before Records() is read.
        EXPECT_TRUE(image->Relocate());
        res = std::make_unique<res::Stripe>(*image, image->Records()[1]);
        res->textureLayer[0].uvMode = 4;
        for (std::size_t j = 0; j < prims.size(); ++j) {
            prim::stripe::Primitive& p = prims[j];
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            p.position = math::Vector{0, static_cast<float>(j), 0, 1};
            p.scale = math::Vector{1, 1, 1, 1};
            p.modifierOffset = math::Vector{0, 0, 0, 1};
            p.previousWorldPosition = math::Vector{0, 0, 0, 1};
            p.edgeColour[0] = p.edgeColour[1] = math::Vector{1, 1, 1, 1};
            live.push_back(static_cast<std::int32_t>(j));
        }
        params.count = count;
    }

    void Write(std::uint8_t premultiplied = 0)
    {
        // Holds two vertices per point plus 64 spare guard bytes, so a write past the last vertex
        // shows up as a changed guard. For example, 3 points at stride 24 give 144 + 64 = 208
        // bytes.
        bytes.assign(static_cast<std::size_t>(stride) * 2 * prims.size() + 64, kGuard);
        Stripe::WriteVertices(stride, prims.data(), static_cast<std::int32_t>(prims.size()), live.data(), info, params,
                              *res, bytes.data(), premultiplied);
    }
    // Vertex k starts at k * stride. memcpy reads the float without relying on the alignment of
    // the byte offset.
    float Float(int vertex, int offset) const
    {
        float f;
        std::memcpy(&f, bytes.data() + vertex * stride + offset, 4);
        return f;
    }
    std::uint8_t Byte(int vertex, int offset) const { return bytes[static_cast<std::size_t>(vertex * stride + offset)]; }

    std::int32_t stride;
    std::unique_ptr<fxsln::Image> image;
    std::unique_ptr<res::Stripe> res;
    math::Matrix parent;
    math::Vector parentScale{1, 1, 1, 1};
    std::vector<prim::stripe::Primitive> prims;
    std::vector<std::int32_t> live;
    DrawInfo info;
    QuadDrawParams params;
    std::vector<std::uint8_t> bytes;
};

// Point j owns vertices 2j and 2j+1, and both carry the same v. For n points v steps by 1/(n-1): 5
// points give 0, 0.25, 0.5, 0.75 and 1, and a single point gets 0.
TEST(StripeWriterTest, VRunsFromZeroToOneAlongTheStripe)
{
    struct Case {
        int points;
        std::vector<float> v;
    };
    const Case cases[] = {{1, {0.0f}}, {2, {0.0f, 1.0f}}, {5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}}};
    for (const Case& c : cases) {
        StripeScene scene(c.points);
        scene.Write();
        for (int j = 0; j < c.points; ++j) {
            EXPECT_FLOAT_EQ(scene.Float(2 * j, 20), c.v[static_cast<std::size_t>(j)]) << c.points << " points, " << j;
            EXPECT_FLOAT_EQ(scene.Float(2 * j + 1, 20), c.v[static_cast<std::size_t>(j)]);
            // uvMode 4: u 0 on the first edge, 1 on the second.
            EXPECT_EQ(scene.Float(2 * j, 16), 0.0f);
            EXPECT_EQ(scene.Float(2 * j + 1, 16), 1.0f);
        }
    }
}

TEST(StripeWriterTest, TextureCoordinateModes)
{
    // uvMode 0 writes nothing at bytes 16-23.
    {
        StripeScene scene(2);
        scene.res->textureLayer[0].uvMode = 0;
        scene.Write();
        for (int v = 0; v < 4; ++v) {
            for (int b = 16; b < 24; ++b) {
                EXPECT_EQ(scene.Byte(v, b), kGuard);
            }
        }
    }
    // uvMode 2 with pattern 2 (four cells across): the second u is the first plus 0.25.
    {
        StripeScene scene(2);
        scene.res->textureLayer[0].uvMode = 2;
        scene.res->textureLayer[0].uvPattern = 2;
        // Only prims[0] carries a scroll, yet point 1 reads v = 0.5 + 1 = 1.5. The stripe's
        // texture state therefore comes from its first primitive.
        scene.prims[0].uvState[0].scrollU = 0.125f;
        scene.prims[0].uvState[0].scrollV = 0.5f;
        scene.Write();
        EXPECT_FLOAT_EQ(scene.Float(0, 16), 0.125f);
        EXPECT_FLOAT_EQ(scene.Float(1, 16), 0.375f);
        EXPECT_FLOAT_EQ(scene.Float(2, 20), 1.5f);  // the first point's origin, v 1
    }
    // uvMode 3 with frame -1 or the table's count: the whole texture.
    for (const std::int32_t frame : {-1, 0}) {
        StripeScene scene(3);
        scene.res->textureLayer[0].uvMode = 3;
        scene.prims[0].uvState[0].index = frame;  // no frames: 0 is the count
        scene.Write();
        EXPECT_EQ(scene.Float(0, 16), 0.0f) << frame;
        EXPECT_EQ(scene.Float(1, 16), 1.0f) << frame;
        EXPECT_FLOAT_EQ(scene.Float(2, 20), 0.5f) << frame;
        EXPECT_FLOAT_EQ(scene.Float(4, 20), 1.0f) << frame;
    }
}

TEST(StripeWriterTest, HalfWidthsByMode)
{
    // Mode 0: camera row 0 scaled by parentScale.x * scale.x.
    {
        StripeScene scene(1);
        // The half width is parentScale.x 1 times scale.x 2, so 2 along camera row 0. Row 0 points
        // along x here, so x goes to 3 - 2 = 1 and 3 + 2 = 5, while y and z stay at the point.
        scene.prims[0].position = math::Vector{3, 4, 5, 1};
        scene.prims[0].scale.x = 2.0f;
        scene.Write();
        EXPECT_FLOAT_EQ(scene.Float(0, 0), 1.0f);
        EXPECT_FLOAT_EQ(scene.Float(1, 0), 5.0f);
        EXPECT_FLOAT_EQ(scene.Float(0, 4), 4.0f);
        EXPECT_FLOAT_EQ(scene.Float(1, 8), 5.0f);
    }
    // Mode 1 with widthFactor 0: both vertices on P, whatever the scale and rotation.
    {
        StripeScene scene(2);
        scene.res->stripeMode = 1;
        scene.res->widthFactor = 0.0f;
        scene.prims[1].scale = math::Vector{3, 3, 3, 1};
        scene.prims[1].rotation = math::Vector{0.3f, 0.2f, 0.1f, 0};
        // P is position (0, 1, 0) plus modifierOffset (1, 0, 0), so vertices 2 and 3 both read x 1
        // and y 1.
        scene.prims[1].modifierOffset = math::Vector{1, 0, 0, 1};
        scene.Write();
        EXPECT_EQ(scene.Float(2, 0), 1.0f);
        EXPECT_EQ(scene.Float(3, 0), 1.0f);
        EXPECT_EQ(scene.Float(2, 4), 1.0f);
        EXPECT_EQ(scene.Float(3, 4), 1.0f);
    }
    // Mode 1: widthFactor times row 0 of scale x rotation x parent; parentScale not read.
    {
        StripeScene scene(1);
        scene.res->stripeMode = 1;
        scene.res->widthFactor = 0.5f;
        scene.prims[0].scale = math::Vector{4, 1, 1, 1};
        // A quarter turn about z swings row 0 from x onto y, and 0.5 × 4 = 2 puts the edges at y =
        // -2 and y = +2 with x at 0. The parentScale of 7 leaves no trace in the result.
        scene.prims[0].rotation = math::Vector{0, 0, 1.5707964f, 0};
        scene.parentScale = math::Vector{7, 7, 7, 1};
        scene.Write();
        EXPECT_NEAR(scene.Float(0, 0), 0.0f, 1e-5);
        EXPECT_NEAR(scene.Float(0, 4), -2.0f, 1e-5);
        EXPECT_NEAR(scene.Float(1, 4), 2.0f, 1e-5);
    }
    // Mode 2 (and any other value): across the line of sight from the eye.
    for (const std::int32_t mode : {2, 7}) {
        StripeScene scene(1);
        scene.res->stripeMode = mode;
        // The point sits at the origin and the eye on the x axis, so the two edges mirror each
        // other about the point with a half width of 1.
        scene.params.eyePoint = math::Vector{10, 0, 0, 1};
        scene.Write();
        // Seen from +x the width lies along z.
        EXPECT_NEAR(scene.Float(0, 0), 0.0f, 1e-5) << mode;
        EXPECT_NEAR(std::abs(scene.Float(0, 8)), 1.0f, 1e-5) << mode;
        EXPECT_NEAR(scene.Float(0, 8), -scene.Float(1, 8), 1e-5) << mode;
    }
}

TEST(StripeWriterTest, StripeModeSevenIsModeTwo)
{
    // Modes 7 and -1 map to the mode-2 writer. For the same mode, the second argument picks the
    // writer: 1 gives the premultiplied one for mode 0, and 2 gives the straight one for mode 1.
    EXPECT_EQ(Stripe::WriterFor(7, 0), Stripe::WriterFor(2, 0));
    EXPECT_EQ(Stripe::WriterFor(-1, 1), Stripe::WriterFor(2, 1));
    EXPECT_NE(Stripe::WriterFor(2, 1), Stripe::WriterFor(2, 0));
    EXPECT_EQ(Stripe::WriterFor(0, 1), &Stripe::WriteVertices_Mode0_Premultiplied);
    EXPECT_EQ(Stripe::WriterFor(1, 2), &Stripe::WriteVertices_Mode1_Straight);
}

TEST(StripeWriterTest, EdgeColoursAndThePremultipliedRule)
{
    struct Case {
        std::uint8_t premultiplied;
        std::int32_t blendMode;
        std::uint8_t rgb;
    };
    // In these cases rgb is scaled by alpha only when premultiplied is set and blendMode is 4 or
    // 5, giving 1 × 0.5 × 255 = 127; otherwise it stays 255. Alpha sits last, at byte 15.
    const Case cases[] = {{1, 4, 127}, {1, 5, 127}, {1, 1, 255}, {0, 4, 255}};
    for (const Case& c : cases) {
        StripeScene scene(1);
        scene.res->blendMode = c.blendMode;
        scene.res->colorFactor = 0.0f;
        scene.res->alphaFactor = 0.0f;
        scene.prims[0].edgeColour[0] = math::Vector{1, 1, 1, 0.5f};
        scene.prims[0].edgeColour[1] = math::Vector{0, 0, 1, 1};
        scene.Write(c.premultiplied);
        for (int b = 12; b < 15; ++b) {
            EXPECT_EQ(scene.Byte(0, b), c.rgb) << int(c.premultiplied) << " blend " << c.blendMode;
        }
        EXPECT_EQ(scene.Byte(0, 15), 127);
        // The second edge takes the second colour: blue, red, green bytes 255, 0, 0.
        EXPECT_EQ(scene.Byte(1, 12), 255);
        EXPECT_EQ(scene.Byte(1, 14), 0);
    }
}

TEST(StripeWriterTest, WritesTwoVerticesAPointAndNothingPast)
{
    for (const std::int32_t format : {0, 1, 5}) {
        // Strides of 24, 32 and 60 match formats 0, 1 and 5. With 3 points the writer fills 6
        // vertices, so every byte from 6 * stride on must still be a guard.
        const std::int32_t stride = format == 5 ? 60 : format == 0 ? 24 : 32;
        StripeScene scene(3, stride);
        scene.res->textureLayerMode = format;
        scene.res->layerCount = res::Appearance::LayerCount(format);
        scene.res->textureLayer[1].uvMode = 4;
        scene.Write();
        for (std::size_t b = static_cast<std::size_t>(6 * stride); b < scene.bytes.size(); ++b) {
            ASSERT_EQ(scene.bytes[b], kGuard) << "format " << format << " byte " << b;
        }
        if (format == 5) {
            // The mode-0 frame of an unturned point under the identity camera.
            EXPECT_EQ(scene.Float(0, 24), -0.0f);
            EXPECT_EQ(scene.Float(0, 28), -1.0f);
            EXPECT_EQ(scene.Float(0, 48 + 8), -1.0f);
            // Vertex 1's 36 frame bytes equal vertex 0's, so both edges of a point share one
            // frame.
            EXPECT_EQ(std::memcmp(scene.bytes.data() + 24, scene.bytes.data() + stride + 24, 36), 0);
        }
    }
    // A count of 0 must leave the whole buffer as guards, even though the scene holds two
    // primitives.
    StripeScene none(2);
    none.bytes.assign(64, kGuard);
    Stripe::WriteVertices(24, none.prims.data(), 0, none.live.data(), none.info, none.params, *none.res,
                          none.bytes.data(), 0);
    EXPECT_EQ(none.bytes, std::vector<std::uint8_t>(64, kGuard));
}

TEST(StripeWriterTest, PremultipliedFormat5FrameKeepsTheXyzOrder)
{
    // The two scenes differ only in the premultiplied flag given to Write.
    StripeScene straight(1, 60), premultiplied(1, 60);
    for (StripeScene* scene : {&straight, &premultiplied}) {
        scene->res->stripeMode = 1;
        scene->res->widthFactor = 1.0f;
        scene->res->textureLayerMode = 5;
        scene->prims[0].rotation = math::Vector{0.5f, 0, 0.5f, 0};
    }
    straight.Write(0);
    premultiplied.Write(1);
    // The frame is the same under either flag.
    EXPECT_EQ(std::memcmp(straight.bytes.data() + 24, premultiplied.bytes.data() + 24, 36), 0);
    // The widths differ: Rx Rz against Rz Rx.
    EXPECT_GT(std::abs(straight.Float(0, 4) - premultiplied.Float(0, 4)), 1e-3f);
}

TEST(StripeWriterTest, ACollisionChildRecordsWorldPositions)
{
    StripeScene scene(2);
    scene.prims[1].modifierOffset = math::Vector{1, 0, 0, 1};
    // The same scene is written twice. Only the second write, made with hasCollisionChild set,
    // records point 1's world position: its position (0, 1) plus modifierOffset x 1.
    scene.Write();
    EXPECT_EQ(scene.prims[1].previousWorldPosition.x, 0.0f) << "no collision child: nothing recorded";
    scene.res->hasCollisionChild = true;
    scene.Write();
    EXPECT_EQ(scene.prims[1].previousWorldPosition.x, 1.0f);
    EXPECT_EQ(scene.prims[1].previousWorldPosition.y, 1.0f);
}

}  // namespace
}  // namespace pfx::draw
