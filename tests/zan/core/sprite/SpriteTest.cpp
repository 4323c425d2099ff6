/*
 * Tests Sprite geometry and drawing. SpriteFakeTest installs a RecordingGraphics as the graphics
 * instance and builds texture handles around a counted dummy. This lets Setup, the transforms and
 * Build be checked on vertex values, and Render on the recorded calls and vertex bytes.
 * SpritePixelTest renders through BackendFixture's device and checks the read-back image texel by
 * texel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/zan/support/BackendFixture.h"
#include "support/zan/RecordingGraphics.h"
#include "zan/core/sprite/Sprite.h"

namespace Zan::Testing {
namespace {

class SpriteFakeTest : public ::testing::Test {
protected:
    // TearDown clears the instance, so no later test reaches the fake after it is destroyed.
    void SetUp() override { GraphicsInstance() = &fake_; }
    void TearDown() override { GraphicsInstance() = nullptr; }

    // The sprite only reads a handle's sizes and passes it on: a counted dummy object stands
    // in for the texture.
    TextureHandle Texture(int width, int height)
    {
        TextureHandle handle(&dummy_);
        // Each handle made raises the dummy's count.
        dummy_.AddRef();
        handle.info.textureWidth = width;
        handle.info.textureHeight = height;
        return handle;
    }

    // Release only counts down and never deletes, because dummy_ is a member of the fixture.
    struct Dummy final : IUnknown {
        HRESULT QueryInterface(const GUID&, void** object) override
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++count; }
        ULONG Release() override { return --count; }
        ULONG count = 1;
    };

    Dummy dummy_;
    RecordingGraphics fake_;
};

TEST_F(SpriteFakeTest, SetupTakesUvsAndCornersFromTheSourceRectangle)
{
    Sprite sprite;
    // The expected uvs are the rectangle's edges divided by the texture size: 64/256 = 0.25 and
    // 128/256 = 0.5 across, 32/128 = 0.25 and 64/128 = 0.5 down. Vertex 0 is top-left, 1
    // top-right, 2 bottom-left and 3 bottom-right.
    ASSERT_TRUE(sprite.Setup(Texture(256, 128), 64, 32, 64, 32, 0, 0));
    sprite.Build(0, 0, 0);
    const auto& v = sprite.Vertices();
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[3].u, 0.5f);
    EXPECT_FLOAT_EQ(v[3].v, 0.5f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_FLOAT_EQ(v[1].v, 0.25f);
    EXPECT_FLOAT_EQ(v[2].u, 0.25f);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f);
    // Corners (0, 0) .. (64, 32), moved to pixel centres.
    EXPECT_FLOAT_EQ(v[0].x + 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(v[3].x + 0.5f, 64.0f);
    EXPECT_FLOAT_EQ(v[3].y + 0.5f, 32.0f);
}

TEST_F(SpriteFakeTest, BuildOfAnUntransformedSpriteGivesTheHalfPixelCorners)
{
    Sprite sprite;
    ASSERT_TRUE(sprite.Setup(Texture(64, 32), 0, 0, 64, 32, 0, 0));
    sprite.SetColors(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
    sprite.Build(0, 0, 0);
    const auto& v = sprite.Vertices();
    // Each corner sits half a pixel up and to the left, with z 0.5 and rhw 1; the colours follow
    // the order given to SetColors.
    const float expected[4][3] = {{-0.5f, -0.5f, 0.5f}, {63.5f, -0.5f, 0.5f}, {-0.5f, 31.5f, 0.5f},
                                  {63.5f, 31.5f, 0.5f}};
    const std::uint32_t colors[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f) << i;
        EXPECT_EQ(v[i].diffuse, colors[i]) << i;
    }
}

TEST_F(SpriteFakeTest, IdentityTransformsAddNoMatrices)
{
    Sprite sprite;
    sprite.Scale(1, 1, 1, 5, 5, 0);
    sprite.Rotate(0, 0, 0, 5, 5, 0);
    // A scale of 1, a rotation of 0 and a translation of 0 add nothing.
    sprite.Translate(0, 0, 0);
    EXPECT_EQ(sprite.TransformCount(), 0u);
    sprite.Scale(2, 1, 1, 5, 5, 0);
    EXPECT_EQ(sprite.TransformCount(), 3u);  // to the centre, scale, back
    sprite.Translate(1, 0, 0);
    EXPECT_EQ(sprite.TransformCount(), 4u);
    sprite.ResetTransform();
    EXPECT_EQ(sprite.TransformCount(), 0u);
}

TEST_F(SpriteFakeTest, SetupWithAnEmptyHandleFailsAndKeepsTheCorners)
{
    Sprite sprite;
    ASSERT_TRUE(sprite.Setup(Texture(64, 32), 0, 0, 64, 32, 0, 0));
    sprite.Translate(3, 4, 0);
    // Both an empty handle and a texture of width 0 are refused without changing the corners or
    // the one translation already added.
    EXPECT_FALSE(sprite.Setup(TextureHandle(), 0, 0, 8, 8, 0, 0));
    EXPECT_FALSE(sprite.Setup(Texture(0, 32), 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(sprite.TransformCount(), 1u);
    sprite.ResetTransform();
    sprite.Build(0, 0, 0);
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].x, 63.5f);
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].y, 31.5f);
}

TEST_F(SpriteFakeTest, ScaleAndRotationKeepTheirCentre)
{
    struct Case {
        float angle;
        float scale;
    };
    for (const Case c : {Case{90.0f, 1.0f}, Case{33.0f, 1.0f}, Case{0.0f, 3.0f}, Case{-120.0f, 0.5f}}) {
        Sprite sprite;
        // A zero-sized source rectangle puts every corner at the centre (10, 6).
        ASSERT_TRUE(sprite.Setup(Texture(64, 32), 0, 0, 20, 12, 10, 6));
        // For every angle and scale the centre maps to itself, so all corners stay at (10, 6) less
        // the half-pixel shift.
        sprite.Scale(c.scale, c.scale, 1, 10, 6, 0);
        sprite.Rotate(0, 0, c.angle, 10, 6, 0);
        sprite.Build(0, 0, 0);
        for (const auto& vertex : sprite.Vertices()) {
            EXPECT_NEAR(vertex.x, 9.5f, 1e-4f);
            EXPECT_NEAR(vertex.y, 5.5f, 1e-4f);
        }
    }
    // A quarter turn about the top-left corner takes the top-right corner below it.
    Sprite sprite;
    ASSERT_TRUE(sprite.Setup(Texture(64, 32), 0, 0, 64, 32, 0, 0));
    sprite.Rotate(0, 0, 90, 0, 0, 0);
    sprite.Build(0, 0, 0);
    // The top-right corner (64, 0) turns to (0, 64), and the half-pixel shift then gives (-0.5,
    // 63.5).
    EXPECT_NEAR(sprite.Vertices()[1].x, -0.5f, 1e-4f);
    EXPECT_NEAR(sprite.Vertices()[1].y, 63.5f, 1e-4f);
}

TEST_F(SpriteFakeTest, RenderDrawsOneStripBetweenTwoTextureCalls)
{
    Sprite sprite;
    ASSERT_TRUE(sprite.Setup(Texture(64, 32), 0, 0, 64, 32, 0, 0));
    sprite.Build(0, 0, 0);
    EXPECT_EQ(sprite.Render(100, 50, 0), S_OK);
    // In Direct3D 9 terms, primitive type 5 is a triangle strip of 2 triangles. Each vertex takes
    // 28 bytes (x, y, z, rhw, colour, u, v), and 324 is the vertex format XYZRHW | DIFFUSE | TEX1.
    const std::vector<std::string> expected = {"SetTexture(0,texture)", "DrawPrimitiveUP(5,2,28,324)",
                                               "SetTexture(0,empty)"};
    EXPECT_EQ(fake_.calls, expected);
    ASSERT_EQ(fake_.draws.size(), 1u);
    const RecordingGraphics::Draw& draw = fake_.draws[0];
    ASSERT_EQ(draw.bytes.size(), 4u * 28u);
    // 99.5 = 100 - 0.5 and 49.5 = 50 - 0.5; the last vertex, at byte 84, gives 100 + 64 - 0.5 =
    // 163.5 and 50 + 32 - 0.5 = 81.5.
    EXPECT_FLOAT_EQ(fake_.Read<float>(draw, 0), 99.5f);
    EXPECT_FLOAT_EQ(fake_.Read<float>(draw, 4), 49.5f);
    EXPECT_FLOAT_EQ(fake_.Read<float>(draw, 3 * 28), 163.5f);
    EXPECT_FLOAT_EQ(fake_.Read<float>(draw, 3 * 28 + 4), 81.5f);
    // Byte 16 holds the colour, which is white when SetColors was not called.
    EXPECT_EQ(fake_.Read<std::uint32_t>(draw, 16), 0xFFFFFFFFu);
    // The built vertices stay where Build put them.
    EXPECT_FLOAT_EQ(sprite.Vertices()[0].x, -0.5f);
}

class SpritePixelTest : public BackendFixture {};

TEST_F(SpritePixelTest, ASpriteCoversItsRectangleTexelForTexel)
{
    // Red holds x * 4 and green holds y * 8, so every texel of the 64 by 32 texture has its own
    // value.
    std::vector<std::uint32_t> texels(64 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            texels[y * 64 + x] = 0xFF000000u | (static_cast<std::uint32_t>(x * 4) << 16) |
                                 (static_cast<std::uint32_t>(y * 8) << 8) | 0x40u;
        }
    }
    const TextureHandle texture = MakeTexture(64, 32, texels);
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Point filtering and modulation by the white vertex colour should leave each texel's value
    // unchanged on screen.
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Sprite sprite;
    ASSERT_TRUE(sprite.Setup(texture, 0, 0, 64, 32, 0, 0));
    sprite.Build(0, 0, 0);
    sprite.Render(100, 50, 0);
    const Host::RgbaImage image = ReadBack();
    int wrong = 0;
    // The scanned area reaches at least five pixels past the sprite's rectangle, (100, 50) to
    // (164, 82), on every side, and the cleared black must remain there.
    for (UINT y = 45; y < 90; ++y) {
        for (UINT x = 95; x < 170; ++x) {
            const bool inside = x >= 100 && x < 164 && y >= 50 && y < 82;
            const std::uint32_t expected = inside ? texels[(y - 50) * 64 + (x - 100)] : 0xFF000000u;
            // Only the first four mismatches are reported, while wrong counts all of them.
            if (image.At(x, y) != expected && ++wrong < 5) {
                ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << image.At(x, y) << " not "
                              << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Zan::Testing
