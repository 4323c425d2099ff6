#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "effect/manager/FX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "effect/runtime/Environment.h"
#include "host/d3d9/D3DXMath.h"

namespace Orrery {
namespace {

// The fxbgen "moving-quad" file loaded by the real manager on a headless device, stepped and
// drawn the way the game's effect layers do it, then read back.
class FXEffectPixelTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
    }
    void TearDown() override
    {
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    // Writes the "moving-quad" file and its white texture; the path to load.
    std::string WriteMovingQuad()
    {
        std::filesystem::create_directories(scratch_.Path("fxsln"));
        std::filesystem::create_directories(scratch_.Path("texture"));
        ImageFixtures::PngSpec white;
        white.width = 2;
        white.height = 2;
        white.colorType = 6;  // RGBA
        white.rows.assign(2, std::vector<std::uint8_t>(8, 0xFF));
        EXPECT_FALSE(scratch_.Write("texture/white.png", ImageFixtures::WritePng(white)).empty());
        return scratch_.Write("fxsln/moving-quad.fxb", Fixture::Fxb::MakeRecipe("moving-quad"));
    }

    // A unit of `scale` pixels with the origin at pixel (originX, originY) on the target.
    static void PlaceView(FX& fx, float scale, float originX, float originY)
    {
        const float view[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, originX, originY, 0, 1};
        const float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 0.001f, 0, -1, 1, 0.5f, 1};
        fx.SetViewMatrix(view);
        fx.SetProjectionMatrix(projection);
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-effect-pixel"};
    std::shared_ptr<FX> fx_;
};

struct Coverage {
    int count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int other = 0;  // neither white nor background
};

Coverage Measure(const Host::RgbaImage& image, std::uint32_t background)
{
    Coverage c;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.At(x, y);
            if (pixel == 0xFFFFFFFFu) {
                ++c.count;
                c.left = std::min(c.left, static_cast<int>(x));
                c.right = std::max(c.right, static_cast<int>(x));
                c.top = std::min(c.top, static_cast<int>(y));
                c.bottom = std::max(c.bottom, static_cast<int>(y));
            } else if (pixel != background) {
                ++c.other;
            }
        }
    }
    return c;
}

// The quad is 0.5 units square, born at the origin on frame 1 and moving 0.1 units a frame
// along x (the vertices fxdump prints: x -0.25..0.25 at frame 1, 2.65..3.15 at frame 30). The
// view makes a unit 16 pixels with the origin at pixel (6, 24); the projection maps view units
// to the 64 x 48 target's pixels, y down.
TEST_F(FXEffectPixelTest, TheMovingQuadCoversItsPixelsAtFrames1And30)
{
    const std::string path = WriteMovingQuad();
    ASSERT_FALSE(path.empty());

    std::shared_ptr<IFXBinary> binary = fx_->LoadBinary(path);
    ASSERT_NE(binary, nullptr);
    std::shared_ptr<IFXEffect> effect = fx_->CreateEffect(binary);
    ASSERT_NE(effect, nullptr);
    // No SetColor: a new effect draws in its own colours (a black quad would fail below).
    PlaceView(*fx_, 16.0f, 6.0f, 24.0f);

    // Grey, so that a quad drawn black would count as neither white nor background.
    const std::uint32_t background = 0xFF404040u;
    struct Case {
        float frame;
        int left, right, top, bottom;
    };
    // Pixel centres lie on whole coordinates, as on Direct3D. Frame 1: x 2..10 and y 20..28
    // cover pixels 2..9 and 20..27; frame 30, 29 x 1.6 = 46.4 pixels on: x 48.4..56.4 covers
    // 49..56.
    const Case cases[] = {{1.0f, 2, 9, 20, 27}, {30.0f, 49, 56, 20, 27}};
    for (const Case& c : cases) {
        const std::string name = "frame " + std::to_string(static_cast<int>(c.frame));
        effect->SetFrame(c.frame);
        ASSERT_TRUE(effect->Update()) << name;
        ASSERT_FALSE(effect->IsFinished()) << name;
        Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        effect->Draw();
        Context().InvalidateStateCache();
        const Coverage drawn = Measure(ReadBack(), background);
        EXPECT_EQ(drawn.count, 64) << name;
        EXPECT_EQ(drawn.other, 0) << name;
        EXPECT_EQ(drawn.left, c.left) << name;
        EXPECT_EQ(drawn.right, c.right) << name;
        EXPECT_EQ(drawn.top, c.top) << name;
        EXPECT_EQ(drawn.bottom, c.bottom) << name;
    }
}

}  // namespace
}  // namespace Orrery

namespace Orrery {
namespace {

// Far more live effects than the pool's first 64 buffers: each one draws its quad.
TEST_F(FXEffectPixelTest, TwoHundredLiveEffectsAllDraw)
{
    constexpr int kEffects = 200;
    constexpr int kColumns = 20;
    const std::string path = WriteMovingQuad();
    std::shared_ptr<IFXBinary> binary = fx_->LoadBinary(path);
    ASSERT_NE(binary, nullptr);
    // A unit of 4 pixels: a quad covers 2 x 2 pixels, the next one 3 pixels on.
    PlaceView(*fx_, 4.0f, 2.0f, 2.0f);
    std::vector<std::shared_ptr<IFXEffect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        std::shared_ptr<IFXEffect> effect = fx_->CreateEffect(binary);
        ASSERT_NE(effect, nullptr);
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 0.75f * static_cast<float>(i % kColumns), 0.75f * static_cast<float>(i / kColumns),
                              0.0f);
        effect->SetWorldMatrix(&world);
        effect->SetFrame(1.0f);
        ASSERT_TRUE(effect->Update()) << i;
        effects.push_back(std::move(effect));
    }
    const std::uint32_t background = 0xFF404040u;
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
    for (const std::shared_ptr<IFXEffect>& effect : effects) {
        effect->Draw();
    }
    Context().InvalidateStateCache();
    const Host::RgbaImage image = ReadBack();
    const Coverage drawn = Measure(image, background);
    EXPECT_EQ(drawn.count, kEffects * 4);
    EXPECT_EQ(drawn.other, 0);
    for (int i = 0; i < kEffects; ++i) {
        const UINT x = static_cast<UINT>(3 * (i % kColumns) + 1);
        const UINT y = static_cast<UINT>(3 * (i / kColumns) + 1);
        EXPECT_EQ(image.At(x, y), 0xFFFFFFFFu) << "effect " << i;
        EXPECT_EQ(image.At(x + 1, y + 1), 0xFFFFFFFFu) << "effect " << i;
    }
}

// Two managers on one device: whichever ends first, the other still loads, steps and draws,
// and the last to end empties the runtime's environment.
TEST_F(FXEffectPixelTest, TwoManagersLiveAndDieInAnyOrder)
{
    const std::string path = WriteMovingQuad();
    fx_.reset();
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        auto first = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(first->Initialize(graphics_, false));
        auto second = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(second->Initialize(graphics_, false));
        std::shared_ptr<FX>& ending = firstEndsFirst ? first : second;
        std::shared_ptr<FX> survivor = firstEndsFirst ? second : first;
        ending.reset();
        EXPECT_TRUE(pfx::Environment::Get().initialised);
        EXPECT_EQ(pfx::Environment::Get().vertexManager, &survivor->Vertex());

        std::shared_ptr<IFXBinary> binary = survivor->LoadBinary(path);
        ASSERT_NE(binary, nullptr);
        std::shared_ptr<IFXEffect> effect = survivor->CreateEffect(binary);
        ASSERT_NE(effect, nullptr);
        PlaceView(*survivor, 16.0f, 6.0f, 24.0f);
        effect->SetFrame(1.0f);
        ASSERT_TRUE(effect->Update());
        const std::uint32_t background = 0xFF404040u;
        Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        effect->Draw();
        Context().InvalidateStateCache();
        const Coverage drawn = Measure(ReadBack(), background);
        EXPECT_EQ(drawn.count, 64);
        EXPECT_EQ(drawn.left, 2);
        EXPECT_EQ(drawn.top, 20);

        effect.reset();
        binary.reset();
        first.reset();
        second.reset();
        survivor.reset();
        EXPECT_FALSE(pfx::Environment::Get().initialised);
        EXPECT_EQ(pfx::Environment::Get().vertexManager, nullptr);
    }
}

}  // namespace
}  // namespace Orrery
