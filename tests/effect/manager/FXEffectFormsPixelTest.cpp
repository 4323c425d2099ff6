#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "effect/manager/FX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace Orrery {
namespace {

namespace Fxb = Fixture::Fxb;

constexpr std::uint32_t kBackground = 0xFF404040u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
// The green quad is half a unit square at the origin; at 64 pixels a unit it covers 32 x 32.
constexpr int kQuadPixels = 32 * 32;

// Effect files of several valid forms loaded by the real manager on a headless device, stepped
// and drawn as the game's effect layers do it, then read back.
class FXEffectFormsPixelTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
        std::filesystem::create_directories(scratch_.Path("fxsln"));
        std::filesystem::create_directories(scratch_.Path("texture"));
        ImageFixtures::PngSpec white;
        white.width = 2;
        white.height = 2;
        white.colorType = 6;  // RGBA
        white.rows.assign(2, std::vector<std::uint8_t>(8, 0xFF));
        ASSERT_FALSE(scratch_.Write("texture/white.png", ImageFixtures::WritePng(white)).empty());
    }
    void TearDown() override
    {
        fx_.reset();
        GraphicsFixture::TearDown();
    }

    std::string Write(const std::string& name, const Fxb::File& file)
    {
        return scratch_.Write("fxsln/" + name + ".fxb", Fxb::Write(file).bytes);
    }

    struct Drawn {
        bool loaded = false;
        int green = 0;
        int other = 0;  // neither green nor background
    };

    // Loads the file, plays it to frame 1 and draws it with its origin at the target's centre.
    Drawn Play(const std::string& path)
    {
        Drawn drawn;
        std::shared_ptr<IFXBinary> binary = fx_->LoadBinary(path);
        drawn.loaded = binary != nullptr;
        std::shared_ptr<IFXEffect> effect = fx_->CreateEffect(binary);
        const float view[16] = {64, 0, 0, 0, 0, 64, 0, 0, 0, 0, 1, 0, kWidth / 2, kHeight / 2, 0, 1};
        const float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 0.001f, 0, -1, 1, 0.5f, 1};
        fx_->SetViewMatrix(view);
        fx_->SetProjectionMatrix(projection);
        Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        if (effect) {
            effect->SetFrame(1.0f);
            effect->Update();
            effect->Draw();
        }
        Context().InvalidateStateCache();
        const Host::RgbaImage image = ReadBack();
        for (UINT y = 0; y < image.height; ++y) {
            for (UINT x = 0; x < image.width; ++x) {
                const std::uint32_t pixel = image.At(x, y);
                drawn.green += pixel == kGreen ? 1 : 0;
                drawn.other += pixel != kGreen && pixel != kBackground ? 1 : 0;
            }
        }
        return drawn;
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-effect-forms"};
    std::shared_ptr<FX> fx_;
};

// A group whose generator fields give it no room, or room without any division by its burst
// period or curve length, beside the green quad under the root.
struct GroupForm {
    const char* name;
    std::function<void(Fxb::Node&)> set;
};

void PrintTo(const GroupForm& form, std::ostream* out) { *out << form.name; }

class FXZeroGeneratorGroupPixelTest : public FXEffectFormsPixelTest,
                                      public ::testing::WithParamInterface<GroupForm> {};

TEST_P(FXZeroGeneratorGroupPixelTest, TheQuadBesideTheGroupDraws)
{
    Fxb::File file = Fxb::GreenQuad();
    Fxb::Node group(Fxb::kNull);
    group.name = u"idle";
    GetParam().set(group);
    file.root.Add(std::move(group));
    const Drawn drawn = Play(Write("beside-group", file));
    EXPECT_TRUE(drawn.loaded);
    EXPECT_EQ(drawn.green, kQuadPixels);
    EXPECT_EQ(drawn.other, 0);
}

const GroupForm kGroupForms[] = {
    {"AllZero", [](Fxb::Node&) {}},
    // 15 targets by the bursts that fit the life; its period of 0 is never divided by.
    {"BurstsWithinTheLife", [](Fxb::Node& g) { g.BurstCount(5).BurstRepeat(3).Life(30); }},
    {"NoBursts", [](Fxb::Node& g) { g.BurstCount(5).Life(0); }},
    {"CurveOfLife0", [](Fxb::Node& g) { g.EmissionMode(1).BurstCurve({{0, 0, 0, 2.0f, 0.0f}}); }},
    {"CurveWithoutKeys", [](Fxb::Node& g) { g.EmissionMode(1).Life(10); }},
    {"ModeThatEmitsNothing", [](Fxb::Node& g) { g.EmissionMode(2); }},
};

INSTANTIATE_TEST_SUITE_P(Forms, FXZeroGeneratorGroupPixelTest, ::testing::ValuesIn(kGroupForms),
                         [](const ::testing::TestParamInfo<GroupForm>& info) { return std::string(info.param.name); });

// A root group, a counted nested-effect node and the "child" effect (the green quad): root
// records longer than the least a group needs are as good as the least.
class FXNestedEffectPixelTest : public FXEffectFormsPixelTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(FXNestedEffectPixelTest, TheReferencedQuadDraws)
{
    ASSERT_FALSE(Write("child", Fxb::GreenQuad()).empty());
    Fxb::File file;
    file.effects = {u"child"};
    file.root.name = u"root";
    file.root.size = GetParam();
    file.root.Add(Fxb::NestedEffect(u"child"));
    const Drawn drawn = Play(Write("parent", file));
    EXPECT_TRUE(drawn.loaded);
    EXPECT_EQ(drawn.green, kQuadPixels);
    EXPECT_EQ(drawn.other, 0);
}

INSTANTIATE_TEST_SUITE_P(RootRecordBytes, FXNestedEffectPixelTest, ::testing::Values(652u, 656u, 660u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "Root" + std::to_string(info.param) + "Bytes";
                         });

}  // namespace
}  // namespace Orrery
