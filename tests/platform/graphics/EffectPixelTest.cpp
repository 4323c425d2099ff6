/*
 * Checks the pixels that the sprite effect and the context's mesh effect write. Each test sets
 * shared parameters through the pool's default effect, draws a quad or a strip through one pass,
 * reads the result back and compares colours channel by channel. SetUp builds the sprite effect
 * from its embedded bytes and turns blending off, so each draw replaces the target's pixels, alpha
 * included. It also sets both diffuse colours and the ambient colour to white, so a test changes
 * only the factor it checks. Tests that call Target draw into a small render texture with a pixel
 * mapping; the others draw into the back buffer.
 */
#include "GraphicsFixture.h"

#include <cstring>
#include <tuple>

#include "platform/graphics/ComResource.h"

#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4::Testing {
namespace {

// Pass indices for DrawQuad: the first names a pass of the context's mesh effect, the other three
// name passes of the sprite effect's current technique.
constexpr UINT kGeneralTex0 = 0;
constexpr UINT kSpriteGeneral = 0;
constexpr UINT kSpriteMaskGlobal = 1;
constexpr UINT kSpriteMonocro = 2;
// White is the neutral factor: multiplying a texel by it leaves the texel unchanged.
constexpr D3DXVECTOR4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

class EffectPixelTest : public GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        const D3D9Effect::EmbeddedEffect data = D3D9Effect::SpriteEffectData();
        sprite_ = graphics_->CreateEffect(data.bytes, data.length);
        ASSERT_NE(sprite_, nullptr);
        Context().SetBlend(0);
        Context().SetAlphaBlend(false);
        SharedEffect().SetVector(Shared().colorDiffuse0, &kWhite);
        SharedEffect().SetVector(Shared().colorDiffuse1, &kWhite);
        SharedEffect().SetVector(Shared().colorAmbient0, &kWhite);
    }

    void TearDown() override
    {
        // Drops the fixture's hold on the sprite effect before the base TearDown releases the
        // graphics object and the window.
        sprite_.reset();
        GraphicsFixture::TearDown();
    }

    // A render texture of the size, made the target, with the pixel mapping for it and no world
    // transform.
    TextureHandle Target(std::uint32_t width, std::uint32_t height)
    {
        TextureHandle target = graphics_->CreateRenderTexture(width, height, D3DFMT_A8R8G8B8);
        Context().SetRenderTexture(0, target);
        // With this view-projection and an identity world, vertices given in target pixels land on
        // those pixels.
        const D3DXMATRIX mapping = PixelMapping(static_cast<float>(width), static_cast<float>(height));
        Context().SetViewProjection(&mapping);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        SharedEffect().SetMatrix(Shared().world, &identity);
        // Clears to 0, so any pixel the draw misses reads back as fully transparent black.
        Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        return target;
    }

    std::shared_ptr<D3D9Effect::Resource> sprite_;
};

TEST_F(EffectPixelTest, WorldSetOnceMovesTheMeshAndThe2DEffectAlike)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 16.0f, 8.0f, 0.0f);
    // Setting mW once through the shared default effect is enough; the loop below checks that both
    // effects read the same matrix.
    ASSERT_EQ(SharedEffect().SetMatrix(Shared().world, &world), D3D_OK);
    const D3DXVECTOR4 red{1.0f, 0.0f, 0.0f, 1.0f};
    SharedEffect().SetVector(Shared().colorDiffuse0, &red);
    TextureHandle white = MakeTexture(1, 1, {0xFFFFFFFFu});
    // A 1 x 1 white texel keeps the output equal to the red diffuse colour.
    SharedEffect().SetTexture(Shared().textureDiffuse0, white.resource->Get());

    ID3DXEffect& mesh = *(*Context().GetEffect())->effect;
    for (ID3DXEffect* effect : {&mesh, sprite_->effect}) {
        D3DXMATRIX seen;
        ASSERT_EQ(effect->GetMatrix("mW", &seen), D3D_OK);
        EXPECT_TRUE(seen == world);
    }

    // Opaque black background, so pixels the quad covers and pixels it misses differ.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawQuad(mesh, kGeneralTex0, 0, 0, 8, 8);
    Host::RgbaImage image = ReadBack();
    // The quad covers 0..8 and is translated by (16, 8), so it spans x 16..24 and y 8..16. (20,
    // 12) lies inside it, and (4, 4), where the untranslated quad would be, stays black.
    EXPECT_EQ(image.At(20, 12), 0xFFFF0000u);
    EXPECT_EQ(image.At(4, 4), 0xFF000000u);

    Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The same draw through the sprite effect must land in the same place, so the sprite pass uses
    // the shared world matrix too.
    DrawQuad(*sprite_->effect, kSpriteGeneral, 0, 0, 8, 8);
    image = ReadBack();
    EXPECT_EQ(image.At(20, 12), 0xFFFF0000u);
    EXPECT_EQ(image.At(4, 4), 0xFF000000u);
}

TEST_F(EffectPixelTest, MonocroTurnsPureRedIntoGreyKeepingAlpha)
{
    TextureHandle target = Target(4, 4);
    TextureHandle red = MakeTexture(1, 1, {0x80FF0000u});
    SharedEffect().SetTexture(Shared().textureDiffuse0, red.resource->Get());

    // The 1 x 1 texture is stretched over the whole 4 x 4 target, so every pixel samples the same
    // half-transparent red texel.
    DrawQuad(*sprite_->effect, kSpriteMonocro, 0, 0, 4, 4);
    const Host::RgbaImage image = ReadBack(target);
    // 0.298912 of full red.
    EXPECT_TRUE(ColorNear(image.At(1, 1), 0x804C4C4Cu, 1)) << std::hex << image.At(1, 1);
    // 0.298912 × 255 ≈ 76.2, which rounds to 0x4C in each colour channel; alpha 0x80 passes
    // through, and the tolerance of 1 absorbs rounding.
    EXPECT_TRUE(ColorNear(image.At(3, 3), 0x804C4C4Cu, 1)) << std::hex << image.At(3, 3);
}

TEST_F(EffectPixelTest, MaskGlobalShowsTheMaskOnlyWhereTheSpriteHasNoGreenOrBlue)
{
    TextureHandle target = Target(4, 1);
    struct Case {
        std::uint32_t sprite;
        std::uint32_t expected;
    };
    // Mask (100, 200, 40).
    const Case cases[] = {
        {0xFFFF0000u, 0xFF64C828u},  // full red: the mask as it is
        {0xFF800000u, 0xFF326414u},  // half red: the mask scaled by the red
        {0xFFFFFF00u, 0xFFFFFF00u},  // green present: the sprite
        {0x800000FFu, 0x800000FFu},  // blue present: the sprite, with its alpha
    };
    // Texels are laid out in case order, so texel x of the 4 x 1 sprite texture covers pixel x and
    // is checked against cases[x].
    std::vector<std::uint32_t> texels;
    for (const Case& c : cases) {
        texels.push_back(c.sprite);
    }
    TextureHandle sprite = MakeTexture(4, 1, texels);
    // A uniform mask, so the result does not depend on where the pass samples it.
    TextureHandle mask = MakeTexture(2, 2, std::vector<std::uint32_t>(4, 0xFF64C828u));
    SharedEffect().SetTexture(Shared().textureDiffuse0, sprite.resource->Get());
    SharedEffect().SetTexture(Shared().textureDiffuse1, mask.resource->Get());
    // The world matrix carries the whole transform in this pass.
    const D3DXMATRIX mapping = PixelMapping(4.0f, 1.0f);
    SharedEffect().SetMatrix(Shared().world, &mapping);
    SharedEffect().SetFloat(Shared().width, 4.0f);
    SharedEffect().SetFloat(Shared().height, 1.0f);

    DrawQuad(*sprite_->effect, kSpriteMaskGlobal, 0, 0, 4, 1);
    const Host::RgbaImage image = ReadBack(target);
    // Half red is 0x80 / 255 ≈ 0.502, so the mask (100, 200, 40) scales to 0x32, 0x64, 0x14, the
    // second case's expected value.
    for (UINT x = 0; x < 4; ++x) {
        EXPECT_TRUE(ColorNear(image.At(x, 0), cases[x].expected, 1))
            << "texel " << x << ": " << std::hex << image.At(x, 0);
    }

    // The ambient colour scales the mask.
    const D3DXVECTOR4 half{0.5f, 0.5f, 0.5f, 1.0f};
    SharedEffect().SetVector(Shared().colorAmbient0, &half);
    // Blending is off, so this draw replaces the first result. Only pixel 0 (full red) is checked:
    // the mask halved to (50, 100, 20) is 0xFF326414.
    DrawQuad(*sprite_->effect, kSpriteMaskGlobal, 0, 0, 4, 1);
    EXPECT_TRUE(ColorNear(ReadBack(target).At(0, 0), 0xFF326414u, 1));
}

TEST_F(EffectPixelTest, GeneralMultipliesTheTexelByBothDiffuseColours)
{
    TextureHandle target = Target(2, 2);
    TextureHandle texture = MakeTexture(1, 1, {0xFF80FF40u});
    SharedEffect().SetTexture(Shared().textureDiffuse0, texture.resource->Get());
    // Texel 0xFF80FF40 times (0.5, 1, 1, 1) times (1, 0, 1, 0.5) gives red 0x80 → 0x40, green 0xFF
    // → 0, blue 0x40 unchanged and alpha 0xFF → 0x80, so 0x80400040.
    const D3DXVECTOR4 half{0.5f, 1.0f, 1.0f, 1.0f};
    const D3DXVECTOR4 greenless{1.0f, 0.0f, 1.0f, 0.5f};
    SharedEffect().SetVector(Shared().colorDiffuse0, &half);
    SharedEffect().SetVector(Shared().colorDiffuse1, &greenless);

    DrawQuad(*sprite_->effect, kSpriteGeneral, 0, 0, 2, 2);
    EXPECT_TRUE(ColorNear(ReadBack(target).At(0, 0), 0x80400040u, 1)) << std::hex << ReadBack(target).At(0, 0);
}

TEST_F(EffectPixelTest, SkinnedPassesBlendTheBonePalette)
{
    // Two bones: one moves by 8 pixels; a vertex weighted half to each moves by 4.
    D3DXMATRIX bones[2];
    D3DXMatrixIdentity(&bones[0]);
    // Bone 0 stays put and bone 1 moves by 8 pixels in x; the palette goes into the shared
    // transform array.
    D3DXMatrixTranslation(&bones[1], 8.0f, 0.0f, 0.0f);
    ASSERT_EQ(SharedEffect().SetMatrixArray(Shared().transformArray, bones, 2), D3D_OK);
    const D3DXVECTOR4 green{0.0f, 1.0f, 0.0f, 1.0f};
    SharedEffect().SetVector(Shared().colorDiffuse0, &green);

    struct Position {
        float x, y, z;
    };
    struct Weights {
        float w0, w1, w2;
        BYTE indices[4];
    };
    const Position positions[4] = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}};
    const float texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Every vertex weights bones 0 and 1 by 0.5 each, with w2 at 0, so each one moves by 0.5 × 0 +
    // 0.5 × 8 = 4 pixels.
    const Weights weights[4] = {{0.5f, 0.5f, 0.0f, {0, 1, 0, 0}},
                                {0.5f, 0.5f, 0.0f, {0, 1, 0, 0}},
                                {0.5f, 0.5f, 0.0f, {0, 1, 0, 0}},
                                {0.5f, 0.5f, 0.0f, {0, 1, 0, 0}}};
    auto positionBuffer = graphics_->CreateVertexBuffer(sizeof(positions));
    auto texcoordBuffer = graphics_->CreateVertexBuffer(sizeof(texcoords));
    auto weightBuffer = graphics_->CreateVertexBuffer(sizeof(weights));
    // Each stream is copied into its own vertex buffer; locking offset 0 with size 0 locks the
    // whole buffer.
    for (auto [buffer, bytes, size] : {std::tuple{&positionBuffer, static_cast<const void*>(positions), sizeof(positions)},
                                       std::tuple{&texcoordBuffer, static_cast<const void*>(texcoords), sizeof(texcoords)},
                                       std::tuple{&weightBuffer, static_cast<const void*>(weights), sizeof(weights)}}) {
        void* locked = nullptr;
        ASSERT_EQ((*buffer)->Get()->Lock(0, 0, &locked, 0), D3D_OK);
        std::memcpy(locked, bytes, size);
        (*buffer)->Get()->Unlock();
    }
    // Layout 3 reads positions, texture coordinates and weights from streams 0, 1 and 2, with
    // strides matching the arrays above.
    Context().SetInputLayout(Context().GetInputLayout(3));
    Context().SetVertexBuffer(0, &positionBuffer, sizeof(Position));
    Context().SetVertexBuffer(1, &texcoordBuffer, 2 * sizeof(float));
    Context().SetVertexBuffer(2, &weightBuffer, sizeof(Weights));

    Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ID3DXEffect& mesh = *(*Context().GetEffect())->effect;
    UINT passes = 0;
    ASSERT_EQ(mesh.Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    // The technique must have four passes so that pass 2, the one drawn here, exists.
    ASSERT_EQ(passes, 4u);
    ASSERT_EQ(mesh.BeginPass(2), D3D_OK);
    Context().DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    mesh.EndPass();
    mesh.End();
    const Host::RgbaImage image = ReadBack();
    // The strip spans x 0..8 and moves to 4..12: x 2 and x 13 lie outside and stay black, while x
    // 6 and x 11 lie inside and turn green.
    EXPECT_EQ(image.At(2, 4), 0xFF000000u);
    EXPECT_EQ(image.At(6, 4), 0xFF00FF00u);
    EXPECT_EQ(image.At(11, 4), 0xFF00FF00u);
    EXPECT_EQ(image.At(13, 4), 0xFF000000u);
}

}  // namespace
}  // namespace GX4::Testing
