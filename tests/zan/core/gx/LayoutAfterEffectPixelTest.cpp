// Layouts, effects and sprites draw through one device, one after another in a frame. A layout
// drawn after an effect of each kind of node must look as it does alone, and an effect draw must
// leave the device's bindings as it found them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "effect/manager/FX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tests/zan/support/BackendFixture.h"
#include "host/d3d9/D3D9InterfaceIds.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxmfile/FxmRecipes.h"
#include "zan/view/LayoutDrawStates.h"
#include "zan/core/sprite/Sprite.h"

namespace Zan::Testing {
namespace {

// Clear colour of every frame; DrawEffect counts a frame as drawn when any pixel differs from it.
constexpr std::uint32_t kBackground = 0xFF202020u;
// Opaque colour of every texel of the layout texture; WrongLayoutPixels expects exactly this value
// across the whole square.
constexpr std::uint32_t kLayoutColour = 0xFF30C060u;
constexpr int kLayoutLeft = 560;
constexpr int kLayoutTop = 300;
constexpr int kLayoutSize = 128;

std::vector<std::uint8_t> WhitePng()
{
    // A 2 x 2 RGBA picture takes four bytes a pixel, so each of the two rows is 8 bytes, all 0xFF:
    // opaque white.
    ImageFixtures::PngSpec white;
    white.width = 2;
    white.height = 2;
    white.colorType = 6;  // RGBA
    white.rows.assign(2, std::vector<std::uint8_t>(8, 0xFF));
    return ImageFixtures::WritePng(white);
}

class LayoutAfterEffectPixelTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (const char* folder : {"fxsln", "texture", "model"}) {
            std::filesystem::create_directories(scratch_.Path(folder));
        }
        for (const char* picture : {"texture/white.png", "texture/spark.png", "model/shard.png", "model/quad.png"}) {
            ASSERT_FALSE(scratch_.Write(picture, WhitePng()).empty());
        }
        for (const char* model : {"shard", "quad"}) {
            ASSERT_FALSE(scratch_.Write(std::string("model/") + model + ".fxm", Fixture::Fxm::MakeRecipe(model)).empty());
        }
        // child.fxb is written once here, while DrawEffect writes only the file of the recipe it
        // is asked for.
        ASSERT_FALSE(scratch_.Write("fxsln/child.fxb", Fixture::Fxb::MakeRecipe("moving-quad")).empty());
        fx_ = std::static_pointer_cast<Orrery::FX>(Orrery::FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
        // A unit is 40 pixels, the origin at the screen's centre, y down; depth kept inside 0..1.
        const float view[16] = {40, 0, 0, 0, 0, 40, 0, 0, 0, 0, 1, 0, 640, 360, 0, 1};
        // D3D uses row vectors, so pixel x becomes 2x/kWidth - 1, pixel y becomes 1 - 2y/kHeight,
        // and view depth z becomes 0.001z + 0.5; z = 100 lands at 0.6.
        const float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 0.001f, 0, -1, 1, 0.5f, 1};
        fx_->SetViewMatrix(view);
        fx_->SetProjectionMatrix(projection);
        // All 16 texels share the layout colour, so filtering between them still yields that
        // colour.
        texture_ = MakeTexture(4, 4, std::vector<std::uint32_t>(16, kLayoutColour));
        ASSERT_TRUE(sprite_.Setup(texture_, 0, 0, 4, 4, 0, 0));
        // A factor of 128 / 4 = 32 on x and y stretches the 4-pixel sprite over the 128-pixel
        // square that WrongLayoutPixels reads.
        sprite_.Scale(kLayoutSize / 4.0f, kLayoutSize / 4.0f, 1, 0, 0, 0);
    }

    void TearDown() override
    {
        // The effect system is released before the fixture's own teardown runs.
        fx_.reset();
        BackendFixture::TearDown();
    }

    // What a sprite layout does to draw itself.
    void DrawLayout()
    {
        // Constructed first, so its lifetime covers every state change and draw below, as in a
        // layout's own draw.
        const LayoutDrawStates states(*backend_, 0, false);
        backend_->SetAlphaState(true, false);
        backend_->SetBlendMode(1);
        backend_->SetTexture(texture_, 0);
        sprite_.Build(0, 0, 0);
        sprite_.Render(kLayoutLeft, kLayoutTop, 0.0f);
        // Unbinds stage 0, so the next draw does not find the layout's texture still bound.
        backend_->SetTexture(TextureHandle(), 0);
    }

    // Pixels of the layout's square that are not its colour.
    int WrongLayoutPixels()
    {
        const Host::RgbaImage image = ReadBack();
        int wrong = 0;
        for (int y = kLayoutTop; y < kLayoutTop + kLayoutSize; ++y) {
            for (int x = kLayoutLeft; x < kLayoutLeft + kLayoutSize; ++x) {
                // The comparison is exact: any blending, filtering or leftover state that alters a
                // single channel counts the pixel as wrong.
                wrong += image.At(static_cast<UINT>(x), static_cast<UINT>(y)) != kLayoutColour ? 1 : 0;
            }
        }
        return wrong;
    }

    // Draws frames 1 to 8 of a recipe's effect; the number of frames that drew something.
    int DrawEffect(const std::string& recipe)
    {
        // Each call writes and loads its recipe afresh; a failure to load or create is reported
        // with the recipe's name and gives 0 frames.
        const std::string path = scratch_.Write("fxsln/" + recipe + ".fxb", Fixture::Fxb::MakeRecipe(recipe));
        std::shared_ptr<Orrery::IFXBinary> binary = fx_->LoadBinary(path);
        EXPECT_NE(binary, nullptr) << recipe;
        std::shared_ptr<Orrery::IFXEffect> effect = binary ? fx_->CreateEffect(binary) : nullptr;
        EXPECT_NE(effect, nullptr) << recipe;
        if (!effect) {
            return 0;
        }
        int drawn = 0;
        for (int frame = 1; frame <= 8; ++frame) {
            // Clearing before every frame means each read-back shows that frame alone, not what
            // earlier frames left.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
            effect->SetFrame(static_cast<float>(frame));
            effect->Update();
            effect->Draw();
            const Host::RgbaImage image = ReadBack();
            bool any = false;
            // Stops at the first pixel that is not the background, since one such pixel is enough
            // for the frame to count.
            for (UINT i = 0; i < image.width * image.height && !any; ++i) {
                any = image.pixels[i] != kBackground;
            }
            drawn += any ? 1 : 0;
        }
        return drawn;
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/layout-after-effect"};
    std::shared_ptr<Orrery::FX> fx_;
    TextureHandle texture_;
    Sprite sprite_;
};

// One recipe for each kind of node: Quad, Particle, SimpleParticle, Stripe, Model, MassParticle,
// groups with modifiers, a nested effect, and the demo's two effects.
const char* const kRecipes[] = {"quad",         "particles",       "simple-particles",
                                "stripe-ribbon", "model-quad",      "mass-particle",
                                "groups-and-modifiers", "nested",   "jump-burst",
                                "landing-puff"};

TEST_F(LayoutAfterEffectPixelTest, ALayoutAfterEachKindOfEffectDrawsAsAlone)
{
    // The layout must first be exact on its own, so that a later mismatch can be blamed on the
    // effect drawn before it.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    DrawLayout();
    ASSERT_EQ(WrongLayoutPixels(), 0);
    for (const char* recipe : kRecipes) {
        EXPECT_GT(DrawEffect(recipe), 0) << recipe << " drew nothing";
        // There is no clear after the effect's last frame; only the square's pixels are checked,
        // so what the effect drew elsewhere does not matter.
        DrawLayout();
        EXPECT_EQ(WrongLayoutPixels(), 0) << "after " << recipe;
    }
}

TEST_F(LayoutAfterEffectPixelTest, AnEffectDrawLeavesTheBindingsAndBlendOperationAsItFoundThem)
{
    IDirect3DBaseTexture9* texture = nullptr;
    // QueryInterface adds a reference to the base texture, which is given back once all recipes
    // are done.
    ASSERT_EQ(texture_.Get()->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&texture)), S_OK);
    for (const char* recipe : kRecipes) {
        // These bindings are set again before each recipe, so every recipe is checked against the
        // same starting state.
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
        device_->SetFVF(Sprite::kVertexFormat);
        device_->SetTexture(0, texture);
        // Reverse subtract differs from the device's default of add, so an effect that resets the
        // blend operation instead of restoring it shows up here.
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
        // Point filtering and clamping on stages 0 and 1 serve the same purpose for sampler
        // states.
        for (DWORD stage = 0; stage < 2; ++stage) {
            device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        }
        DrawEffect(recipe);
        IDirect3DVertexShader9* vertexShader = nullptr;
        IDirect3DPixelShader9* pixelShader = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        IDirect3DBaseTexture9* bound = nullptr;
        DWORD format = 0;
        DWORD operation = 0;
        device_->GetVertexShader(&vertexShader);
        device_->GetPixelShader(&pixelShader);
        device_->GetVertexDeclaration(&declaration);
        device_->GetFVF(&format);
        device_->GetTexture(0, &bound);
        device_->GetRenderState(D3DRS_BLENDOP, &operation);
        EXPECT_EQ(vertexShader, nullptr) << recipe;
        EXPECT_EQ(pixelShader, nullptr) << recipe;
        EXPECT_EQ(declaration, nullptr) << recipe;
        EXPECT_EQ(format, Sprite::kVertexFormat) << recipe;
        EXPECT_EQ(bound, texture) << recipe;
        EXPECT_EQ(operation, static_cast<DWORD>(D3DBLENDOP_REVSUBTRACT)) << recipe;
        // Each Get call that returns an object adds a reference to it, so every non-null result is
        // released before the next recipe.
        for (auto* object : {static_cast<IUnknown*>(vertexShader), static_cast<IUnknown*>(pixelShader),
                             static_cast<IUnknown*>(declaration), static_cast<IUnknown*>(bound)}) {
            if (object) {
                object->Release();
            }
        }
        for (DWORD stage = 0; stage < 2; ++stage) {
            DWORD magnify = 0, minify = 0, address = 0;
            device_->GetSamplerState(stage, D3DSAMP_MAGFILTER, &magnify);
            device_->GetSamplerState(stage, D3DSAMP_MINFILTER, &minify);
            device_->GetSamplerState(stage, D3DSAMP_ADDRESSU, &address);
            EXPECT_EQ(magnify, static_cast<DWORD>(D3DTEXF_POINT)) << recipe << " stage " << stage;
            EXPECT_EQ(minify, static_cast<DWORD>(D3DTEXF_POINT)) << recipe << " stage " << stage;
            EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << recipe << " stage " << stage;
        }
    }
    // The texture is unbound before the reference taken by QueryInterface is released.
    device_->SetTexture(0, nullptr);
    texture->Release();
}

}  // namespace
}  // namespace Zan::Testing
