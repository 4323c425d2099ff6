/*
 * Tests the factory's resource rules: the texture size adjuster chosen from the texture
 * capabilities, and render textures keeping that size or being dropped across device resets. It
 * also covers effects loaded from a file and an effect still reaching its shared parameters after
 * the factory is released. PowerOfTwoResourceTest adds the power-of-two capability through the
 * test hooks before the base SetUp creates the device, and restores the default caps after
 * TearDown.
 */
#include "GraphicsFixture.h"

#include <filesystem>
#include <fstream>

#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/factory/D3D9Resource.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4::Testing {
namespace {

TEST(ResourceSizeTest, TheSizeRuleFollowsTheTextureCapabilities)
{
    struct Case {
        DWORD caps;
        std::uint32_t width, height;
        std::uint32_t expectedWidth, expectedHeight;
    };
    // Power-of-two rounds each side up (100 → 128, 30 → 32, 65 → 128) and turns 0 into 1.
    // Square-only sets both sides to the larger one (100 x 100). With both flags, the larger side
    // is rounded up, giving 128 x 128.
    const Case cases[] = {
        {0, 100, 30, 100, 30},
        {D3DPTEXTURECAPS_POW2, 100, 30, 128, 32},
        {D3DPTEXTURECAPS_POW2, 0, 1, 1, 1},
        {D3DPTEXTURECAPS_POW2, 64, 65, 64, 128},
        {D3DPTEXTURECAPS_SQUAREONLY, 100, 30, 100, 100},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 100, 30, 128, 128},
    };
    for (const Case& c : cases) {
        std::uint32_t width = c.width;
        std::uint32_t height = c.height;
        // ChooseSizeAdjuster returns a callable that rewrites width and height in place.
        D3D9Resource::ChooseSizeAdjuster(c.caps)(width, height);
        EXPECT_EQ(width, c.expectedWidth) << "caps " << c.caps << " " << c.width << " x " << c.height;
        EXPECT_EQ(height, c.expectedHeight) << "caps " << c.caps << " " << c.width << " x " << c.height;
    }
}

class PowerOfTwoResourceTest : public GraphicsFixture {
protected:
    void SetUp() override
    {
        // Changed before GraphicsFixture::SetUp so the graphics object made there sees the
        // power-of-two capability.
        D3DCAPS9 caps = Host::D3D9TestHooks::CurrentCaps();
        caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        Host::D3D9TestHooks::SetCaps(caps);
        GraphicsFixture::SetUp();
    }

    void TearDown() override
    {
        GraphicsFixture::TearDown();
        Host::D3D9TestHooks::SetCaps(std::nullopt);
    }
};

TEST_F(PowerOfTwoResourceTest, RenderTexturesTakeTheAdjustedSizeAndKeepItAcrossAReset)
{
    TextureHandle target = graphics_->CreateRenderTexture(100, 30, D3DFMT_A8R8G8B8);
    ASSERT_NE(target.resource->Get(), nullptr);
    D3DSURFACE_DESC desc{};
    target.resource->Get()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 32u);
    // A reset rebuilds the render texture at the same adjusted 128 x 32.
    ASSERT_TRUE(graphics_->ApplyPresentParameters());
    ASSERT_NE(target.resource->Get(), nullptr);
    target.resource->Get()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 32u);
}

using ResourceTest = GraphicsFixture;

TEST_F(ResourceTest, ARenderTextureGoneBeforeAResetIsForgotten)
{
    TextureHandle kept = graphics_->CreateRenderTexture(8, 8, D3DFMT_A8R8G8B8);
    graphics_->CreateRenderTexture(16, 16, D3DFMT_A8R8G8B8);  // dropped at once
    // A live default-pool texture left behind would make the reset fail.
    ASSERT_TRUE(graphics_->ApplyPresentParameters());
    EXPECT_NE(kept.resource->Get(), nullptr);
    // A second reset succeeds too, with only the kept texture still alive.
    ASSERT_TRUE(graphics_->ApplyPresentParameters());
}

TEST_F(ResourceTest, EffectsLoadFromADescriptionFileOnDisk)
{
    const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-scratch" / "effects";
    std::filesystem::create_directories(folder);
    const D3D9Effect::EmbeddedEffect data = D3D9Effect::SpriteEffectData();
    const std::filesystem::path path = folder / "sprite.fx";
    // Writes the embedded sprite effect bytes to a file so the effect is loaded from disk rather
    // than from memory.
    std::ofstream(path, std::ios::binary).write(data.bytes, data.length);
    auto effect = graphics_->CreateEffectFromFile(path.string().c_str());
    ASSERT_NE(effect, nullptr);
    // The loaded effect's current technique is named Tec; a missing file gives nullptr.
    EXPECT_STREQ(effect->effect->GetCurrentTechnique(), "Tec");
    EXPECT_EQ(graphics_->CreateEffectFromFile((folder / "missing.fx").string().c_str()), nullptr);
}

// Effects held past the factory (the context's is released after it) still reach their pool.
TEST_F(ResourceTest, AnEffectOutlivesItsFactory)
{
    const D3D9Effect::EmbeddedEffect data = D3D9Effect::SpriteEffectData();
    auto effect = graphics_->CreateEffect(data.bytes, data.length);
    ASSERT_NE(effect, nullptr);
    graphics_->Release();
    // D3DX matrices are row-major, with the translation (3, 4, 5) in the last row.
    const D3DXMATRIX world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1);
    // Set through the pool's default effect after Release, yet the effect's own mW reads back the
    // same matrix.
    ASSERT_EQ(effect->shared->defaultEffect->SetMatrix(effect->shared->world, &world), D3D_OK);
    D3DXMATRIX seen;
    ASSERT_EQ(effect->effect->GetMatrix("mW", &seen), D3D_OK);
    EXPECT_TRUE(seen == world);
}

}  // namespace
}  // namespace GX4::Testing
