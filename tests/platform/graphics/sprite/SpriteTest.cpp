/*
 * Tests for Sprite, run on a recording graphics fixture, so both the drawn pixels and the logged
 * draw calls can be checked. The vertex buffer is read back as four 20-byte vertices to verify
 * quad corners and texture coordinates. Transform and colour setters are compared with D3DX
 * matrices and with worked float values. Rendering tests draw into a cleared black frame and
 * sample pixels inside and just outside the expected rectangle.
 */
#include "platform/graphics/sprite/Sprite.h"

#include <array>
#include <cmath>
#include <cstring>

#include "RecordingGraphics.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/TextureResource.h"

namespace GX4 {
namespace {

using Testing::ColorNear;

// Five floats, 20 bytes: the position, then u and v, as the render test's stride of 20 expects.
struct Vertex {
    float x, y, z, u, v;
};

// Locks the whole buffer read-only and copies the first four vertices. If the buffer is null or
// the lock fails, the vertices stay zeroed.
std::array<Vertex, 4> ReadVertices(Sprite& sprite)
{
    std::array<Vertex, 4> vertices{};
    IDirect3DVertexBuffer9* buffer = (*sprite.GetVertexBuffer())->Get();
    void* data = nullptr;
    if (buffer && SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        std::memcpy(vertices.data(), data, sizeof vertices);
        buffer->Unlock();
    }
    return vertices;
}

// Compares all 16 elements with an absolute tolerance of 1e-5, which absorbs rounding in composed
// rotations.
bool MatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::abs(a(row, column) - b(row, column)) > 1e-5f)
                return false;
    return true;
}

class SpriteTest : public Testing::RecordingGraphicsTest {
protected:
    // Opaque white texels, so the drawn colour comes from the sprite colour alone.
    TextureHandle WhiteTexture(std::uint32_t width, std::uint32_t height)
    {
        return MakeTexture(width, height, std::vector<std::uint32_t>(width * height, 0xFFFFFFFFu));
    }
};

TEST_F(SpriteTest, AFreshSpriteHoldsTheSharedEmptyBuffer)
{
    Sprite sprite;
    EXPECT_EQ(*sprite.GetVertexBuffer(), Sprite::GetSharedVertexBuffer());
    EXPECT_EQ(sprite.GetTexture()->resource->Get(), nullptr);
    EXPECT_EQ(sprite.Effect(), nullptr);
}

TEST_F(SpriteTest, CreateMakesAWhiteUntransformedQuadOnPassOneOfTheContextEffect)
{
    Sprite sprite;
    // Colour and translation are set before Create, to show that Create resets them to white and
    // identity.
    sprite.SetColor(0x80102030u);
    sprite.Translate(5, 5, 0);
    sprite.Create(WhiteTexture(8, 4), 0, 0, 8, 4, 0, 0);
    EXPECT_NE(*sprite.GetVertexBuffer(), Sprite::GetSharedVertexBuffer());
    const D3DXCOLOR* color = sprite.GetColor();
    EXPECT_EQ(color->r, 1.0f);
    EXPECT_EQ(color->a, 1.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(sprite.Transform(), identity);
    EXPECT_EQ(sprite.Effect(), *Context().GetEffect());
    EXPECT_EQ(sprite.Pass(), 1u);

    // The whole texture from the origin maps to 0..1 exactly.
    const auto vertices = ReadVertices(sprite);
    // Strip order: top-left, top-right, bottom-left, bottom-right.
    const Vertex expected[4] = {{0, 0, 0, 0, 0}, {8, 0, 0, 1, 0}, {0, 4, 0, 0, 1}, {8, 4, 0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].x, expected[i].x) << i;
        EXPECT_EQ(vertices[i].y, expected[i].y) << i;
        EXPECT_EQ(vertices[i].u, expected[i].u) << i;
        EXPECT_EQ(vertices[i].v, expected[i].v) << i;
    }
}

// Source rectangle, pivot, and the four vertices the rectangle should produce.
struct RectCase {
    float x, y, w, h, cx, cy;
    Vertex expected[4];
};

// In an 8 x 4 texture, the rectangle (2,1,4,2) maps u from 2/8 = 0.25 to 6/8 = 0.75 and v from 1/4
// to 3/4, with positions 0..4 by 0..2. A pivot of (4,2) on the whole texture centres the quad at
// -4..4 by -2..2. Positions subtract the pivot, so (0.5,0.5) shifts the third case by half a unit.
TEST_F(SpriteTest, SetRectWritesTheQuadOfTheRectangleAroundThePivot)
{
    // Texture 8 x 4.
    const RectCase cases[] = {
        {2, 1, 4, 2, 0, 0, {{0, 0, 0, 0.25f, 0.25f}, {4, 0, 0, 0.75f, 0.25f}, {0, 2, 0, 0.25f, 0.75f},
                            {4, 2, 0, 0.75f, 0.75f}}},
        {0, 0, 8, 4, 4, 2, {{-4, -2, 0, 0, 0}, {4, -2, 0, 1, 0}, {-4, 2, 0, 0, 1}, {4, 2, 0, 1, 1}}},
        {4, 2, 4, 2, 0.5f, 0.5f, {{-0.5f, -0.5f, 0, 0.5f, 0.5f}, {3.5f, -0.5f, 0, 1, 0.5f},
                                  {-0.5f, 1.5f, 0, 0.5f, 1}, {3.5f, 1.5f, 0, 1, 1}}},
    };
    Sprite sprite;
    sprite.Create(WhiteTexture(8, 4), 0, 0, 8, 4, 0, 0);
    for (const RectCase& rect : cases) {
        sprite.SetRect(rect.x, rect.y, rect.w, rect.h, rect.cx, rect.cy);
        const auto vertices = ReadVertices(sprite);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(vertices[i].x, rect.expected[i].x) << rect.x << " vertex " << i;
            EXPECT_FLOAT_EQ(vertices[i].y, rect.expected[i].y) << rect.x << " vertex " << i;
            EXPECT_FLOAT_EQ(vertices[i].u, rect.expected[i].u) << rect.x << " vertex " << i;
            EXPECT_FLOAT_EQ(vertices[i].v, rect.expected[i].v) << rect.x << " vertex " << i;
        }
    }
    // Integer rectangles keep a fractional pivot.
    sprite.CreateI(*sprite.GetTexture(), 0, 0, 8, 4, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(ReadVertices(sprite)[0].x, -0.5f);
}

TEST_F(SpriteTest, WithoutTextureTheCoordinatesAreTheRawRectangleAndSetRectChangesNothing)
{
    TextureHandle empty;
    empty.graphics = graphics_;
    Sprite sprite;
    sprite.Create(empty, 2, 3, 4, 5, 0, 0);
    const auto before = ReadVertices(sprite);
    // Without a texture, u and v are the raw corners: x 2 + width 4 = 6 and y 3 + height 5 = 8.
    EXPECT_EQ(before[3].u, 6.0f);
    EXPECT_EQ(before[3].v, 8.0f);
    sprite.SetRect(0, 0, 1, 1, 0, 0);
    const auto after = ReadVertices(sprite);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof before), 0);
}

// Scaling then translating must equal the scale matrix with 10 and 20 in row 3, unscaled. So each
// new transform is multiplied on after the existing one. Rotate(x, y, z) matches YawPitchRoll(y,
// x, z).
TEST_F(SpriteTest, TransformsApplyAfterTheOnesAlreadyThere)
{
    Sprite sprite;
    sprite.Scale(2, 3, 1);
    sprite.Translate(10, 20, 0);
    D3DXMATRIX expected;
    D3DXMatrixScaling(&expected, 2, 3, 1);
    expected(3, 0) = 10;
    expected(3, 1) = 20;
    EXPECT_TRUE(MatrixNear(sprite.Transform(), expected));

    sprite.ResetTransform();
    sprite.Rotate(0.1f, 0.2f, 0.3f);
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.2f, 0.1f, 0.3f);
    EXPECT_TRUE(MatrixNear(sprite.Transform(), rotation));
    D3DXMATRIX twice;
    D3DXMatrixMultiply(&twice, &rotation, &rotation);
    sprite.MultiplyTransform(&rotation);
    EXPECT_TRUE(MatrixNear(sprite.Transform(), twice));
    sprite.SetTransform(&expected);
    EXPECT_EQ(sprite.Transform(), expected);
}

// Byte 0x80 = 128 times the float nearest 1/255 gives 0.5019608. Multiplying by white changes
// nothing, and multiplying by one half halves each channel.
TEST_F(SpriteTest, PackedColoursScaleEachByteByTheNearestFloatOfOne255th)
{
    Sprite sprite;
    sprite.SetColor(0x80FF0000u);
    const D3DXCOLOR* color = sprite.GetColor();
    EXPECT_FLOAT_EQ(color->r, 1.0f);
    EXPECT_EQ(color->g, 0.0f);
    EXPECT_EQ(color->b, 0.0f);
    EXPECT_FLOAT_EQ(color->a, 0.5019608f);
    sprite.MultiplyColor(0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(color->r, 1.0f);
    EXPECT_FLOAT_EQ(color->a, 0.5019608f);
    const D3DXCOLOR half{0.5f, 0.5f, 0.5f, 0.5f};
    sprite.MultiplyColor(&half);
    EXPECT_FLOAT_EQ(color->r, 0.5f);
    sprite.SetColor(&half);
    EXPECT_EQ(color->g, 0.5f);
}

// One draw from the sprite's own vertex buffer: a strip of 2 triangles at a stride of 20 bytes.
TEST_F(SpriteTest, RenderDrawsItsBufferAsTwoTrianglesOfTwentyByteVertices)
{
    Sprite sprite;
    sprite.Create(WhiteTexture(4, 4), 0, 0, 4, 4, 0, 0);
    DrawFrame([&] { sprite.Render(); });
    ASSERT_EQ(Recording().draws.size(), 1u);
    const Testing::RecordedDraw& draw = Recording().draws[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.primitives, 2u);
    EXPECT_EQ(draw.stride, 20u);
    EXPECT_EQ(draw.buffer, (*sprite.GetVertexBuffer())->Get());
    EXPECT_FALSE(draw.fromMemory);
}

// The 4 x 4 texture scaled by 2 and moved to (10,6) covers x 10..17 and y 6..13. (11,7) lies in
// the red half. (16,12) lies in the blue half, which colour 0xFFFFFF80 dims to 0x80. The four
// black checks sit one pixel outside each edge.
TEST_F(SpriteTest, ATransformedColouredSpriteCoversItsScaledRectangle)
{
    // Left half red, right half blue.
    std::vector<std::uint32_t> texels(4 * 4);
    for (int i = 0; i < 16; ++i)
        texels[i] = (i % 4) < 2 ? 0xFFFF0000u : 0xFF0000FFu;
    Sprite sprite;
    sprite.Create(MakeTexture(4, 4, texels), 0, 0, 4, 4, 0, 0);
    sprite.Scale(2, 2, 1);
    sprite.Translate(10, 6, 0);
    sprite.SetColor(0xFFFFFF80u);  // blue halved
    const Host::RgbaImage image = DrawFrame([&] { sprite.Render(); });
    EXPECT_TRUE(ColorNear(image.At(11, 7), 0xFFFF0000u, 2)) << std::hex << image.At(11, 7);
    EXPECT_TRUE(ColorNear(image.At(16, 12), 0xFF000080u, 2)) << std::hex << image.At(16, 12);
    EXPECT_EQ(image.At(9, 7), 0xFF000000u);
    EXPECT_EQ(image.At(18, 7), 0xFF000000u);
    EXPECT_EQ(image.At(11, 5), 0xFF000000u);
    EXPECT_EQ(image.At(11, 14), 0xFF000000u);

    // RenderAt moves the same picture; the sprite's own transform comes first.
    const Host::RgbaImage moved = DrawFrame([&] { sprite.RenderAt(4, 8, 0); });
    // RenderAt(4,8) moves the scaled quad to 14..21, so (15,15) is red and the old spot (11,7) is
    // black.
    EXPECT_TRUE(ColorNear(moved.At(15, 15), 0xFFFF0000u, 2)) << std::hex << moved.At(15, 15);
    EXPECT_EQ(moved.At(11, 7), 0xFF000000u);
}

TEST_F(SpriteTest, AlphaBlendingMixesTheSpriteColourWithTheFrame)
{
    Sprite sprite;
    sprite.Create(WhiteTexture(4, 4), 0, 0, 4, 4, 0, 0);
    sprite.SetColor(0x80FF0000u);
    Context().SetAlphaBlend(true);
    Context().SetBlend(1);
    const Host::RgbaImage blended = DrawFrame([&] { sprite.RenderAt(0, 0, 0); });
    // With blend 1, half-alpha red over black is expected to give about 0x80 red.
    EXPECT_TRUE(ColorNear(blended.At(1, 1), 0xFF800000u, 2)) << std::hex << blended.At(1, 1);
    Context().SetBlend(2);
    const Host::RgbaImage added = DrawFrame([&] {
        sprite.Render();
        sprite.Render();
    });
    // With blend 2, two draws of alpha-0.5 red add up to full red. (5,5) lies outside the 4 x 4
    // quad and stays black.
    EXPECT_TRUE(ColorNear(added.At(1, 1), 0xFFFF0000u, 2)) << std::hex << added.At(1, 1);
    EXPECT_EQ(added.At(5, 5), 0xFF000000u);
}

TEST_F(SpriteTest, AnotherEffectPassIsUsedOnceSet)
{
    Sprite sprite;
    sprite.Create(WhiteTexture(4, 4), 0, 0, 4, 4, 0, 0);
    sprite.SetColor(0xFF00FF00u);
    // Pass 0 of the mesh effect draws the colour alone.
    sprite.SetEffect(*Context().GetEffect(), 0);
    EXPECT_EQ(sprite.Pass(), 0u);
    const Host::RgbaImage image = DrawFrame([&] { sprite.Render(); });
    EXPECT_TRUE(ColorNear(image.At(2, 2), 0xFF00FF00u, 2));
    // With no effect, Render issues no draw at all.
    sprite.SetEffect(nullptr, 1);
    Recording().draws.clear();
    DrawFrame([&] { sprite.Render(); });
    EXPECT_TRUE(Recording().draws.empty());
}

}  // namespace
}  // namespace GX4
