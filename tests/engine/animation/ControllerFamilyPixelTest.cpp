// Stencil, trim and trail controllers, auras and afterimages drawn through a render slot after
// a Camera2D, on the headless device.

#include <gtest/gtest.h>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/Afterimage.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/Aura.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"

namespace EngineTests {
namespace {

// Colours packed with alpha in the top byte, as ReadBack pixels are; kBlack is what a pixel reads
// where nothing was drawn.
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWarm = 0xFFC08040;
constexpr std::uint32_t kCool = 0xFF40C080;
constexpr std::uint32_t kGrey = 0xFF404040;

// The level goes into the three low bytes with full alpha: Grey(0x40) is kGrey.
std::uint32_t Grey(std::uint32_t level)
{
    return 0xFF000000u | level << 16 | level << 8 | level;
}

// Cell 0: warm on its left half, transparent on its right half; cell 1: cool.
std::uint32_t HalfColor(int x, int)
{
    // In the 32-wide half.png cut into 16-pixel cells, pixels 0..7 are warm and 8..15 transparent,
    // so cell 0 is half warm; 16 and up is cool, so cell 1 is all cool.
    if (x < 8)
        return kWarm;
    return x < 16 ? 0x00000000u : kCool;
}

std::uint32_t GreyColor(int, int)
{
    return kGrey;
}

// Columns 0..3 red only at full strength, 4..7 red only at half, then a colour of its own.
std::uint32_t MaskedSpriteColor(int x, int)
{
    if (x < 4)
        return 0xFFFF0000u;
    return x < 8 ? 0xFF800000u : kCool;
}

constexpr std::uint32_t kMaskColor = 0xFF20C040;

std::uint32_t MaskColor(int, int)
{
    return kMaskColor;
}

// The mask take (motion 9, picture mask.png) bound to slot 0, and motion 0: one key frame
// with two mask sprite layers of masked.png, at x 0 and x 24.
std::vector<std::uint8_t> MaskFile()
{
    using namespace Fixture::Animation;
    File file;
    file.maskSlots = {{1, 9}};
    file.textures = {NamedTexture("masked.png"), NamedTexture("mask.png")};
    Take shown = CellTake(0, 0, {1}, 16, 16);
    KeyFrame& k = shown.keyFrames[0];
    k.kinds = {0, 0};
    k.sprites[0].type = 2;
    // The copy keeps type 2; an offsetX of -24 places it 24 pixels right of the first.
    k.sprites.push_back(k.sprites[0]);
    k.sprites[1].offsetX = -24;
    file.takes.push_back(shown);
    file.takes.push_back(CellTake(9, 1, {1}, 16, 16));
    return WriteAnimationFile(file);
}

D3DXMATRIX Translation(float x, float y)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

class ControllerFamilyPixelTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        using namespace Fixture::Animation;
        File file;
        file.textures.push_back(NamedTexture("grey.png"));
        // Motion 0 pivots at the cell centre (8, 8) and motion 1 at its corner (0, 0), so a
        // transform centres motion 0 and places motion 1 by its top-left.
        for (std::int16_t pivot : {8, 0}) {
            Take take = CellTake(pivot == 8 ? 0 : 1, 0, {1}, 16, 16);
            take.keyFrames[0].sprites[0].offsetX = pivot;
            take.keyFrames[0].sprites[0].offsetY = pivot;
            file.takes.push_back(take);
        }
        // Each frame runs Render, which draws the commands connected to the slot main.
        const std::string render = "function Render() { SetAlphaBlend(true); SetZTest(false); SetCulling(1);"
                                   " SetBlend(1); main.Execute(); }";
        // Every picture goes to disk only, unlike the storage-parameterised tests.
        folder_ = Place(Storage::kDisk, {{"strip.png", SheetPng(64, 16, 16, 16)},
                                         {"half.png", PngBytes(32, 16, HalfColor)},
                                         {"grey.png", PngBytes(16, 16, GreyColor)},
                                         {"grey.anm", WriteAnimationFile(file)},
                                         {"masked.png", PngBytes(16, 16, MaskedSpriteColor)},
                                         {"mask.png", PngBytes(16, 16, MaskColor)},
                                         {"mask.anm", MaskFile()},
                                         {"render.nut", std::vector<std::uint8_t>(render.begin(), render.end())}});
        // The camera takes position 0 in main, and the tests connect their controllers at 1 and
        // above. half gets two takes: id 0 shows cell 0 and id 1 shows cell 1.
        Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
            "orrery.renderer.CompileFile(" + Quoted(folder_ + "render.nut") + ");"
            "orrery.renderer.SetRenderFunction(\"Render\");"
            "cam <- orrery.Camera2D(); cam.width = 64; cam.height = 48; cam.ConnectRenderSlot(main, 0);"
            "strip <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty();"
            "p.textureName = " + Quoted(folder_ + "strip.png") + "; p.width = 16; p.height = 16; p.frame = 2;"
            "strip.Create(p);"
            "half <- orrery.AnimationSet2D();"
            "foreach (i in [0, 1]) { local h = orrery.Animation2DProperty(); h.id = i; h.index = [i];"
            "  h.textureName = " + Quoted(folder_ + "half.png") + "; h.width = 16; h.height = 16; h.frame = 1;"
            "  half.Create(h); }"
            "grey <- orrery.AnimationSet2D(); grey.Load(" + Quoted(folder_ + "grey.anm") + ", null);"
            "masks <- orrery.AnimationSet2D(); masks.Load(" + Quoted(folder_ + "mask.anm") + ", null);");
    }

    std::uint32_t PixelAfterFrame(int x, int y)
    {
        // Renders one full frame before reading back, so the pixel reflects every script change
        // made before the call.
        Engine().Frame();
        return ReadBack().At(static_cast<UINT>(x), static_cast<UINT>(y));
    }

    template <class T>
    std::shared_ptr<T> Instance(const char* expression)
    {
        Sqrat::Object value = Engine().Evaluate(expression);
        value.Push(Engine().Vm());
        // Returns the shared native object behind a script expression, popping the pushed value to
        // keep the VM stack balanced.
        std::shared_ptr<T> instance = Sqrat::GetSharedInstance<T>(Engine().Vm(), -1);
        sq_poptop(Engine().Vm());
        return instance;
    }

    std::string folder_;
};

TEST_F(ControllerFamilyPixelTest, ATestModeStencilIsHiddenExactlyWhereItsTargetDrew)
{
    Run("target <- orrery.AnimationControllerStencil(); target.Init(half); target.SetMotion(0, 0);"
        "target.is_write = true; target.ConnectRenderSlot(main, 1);"
        "tester <- orrery.AnimationControllerStencil(); tester.Init(half); tester.SetMotion(1, 0);"
        "tester.stencil = target; tester.ConnectRenderSlot(main, 2);");
    // The target draws cell 0 and writes the stencil; the tester draws cell 1 only where the
    // target wrote nothing. Three frames in a row check that the result holds frame after frame.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_LE(ColorDistance(PixelAfterFrame(4, 8), kWarm), 2);
        const Host::RgbaImage image = ReadBack();
        // The target's transparent half wrote nothing: the tester shows there.
        EXPECT_LE(ColorDistance(image.At(12, 8), kCool), 2);
        EXPECT_EQ(image.At(20, 8), kBlack);
    }
    // Without its target the tester draws plainly.
    Run("target = null; collectgarbage();");
    // With its target collected, x 4 shows the tester's cool colour instead of the warm target.
    EXPECT_LE(ColorDistance(PixelAfterFrame(4, 8), kCool), 2);
    EXPECT_LE(ColorDistance(ReadBack().At(12, 8), kCool), 2);
    // A tester whose target was never set draws plainly too.
    Run("tester.stencil = 0;");
    EXPECT_LE(ColorDistance(PixelAfterFrame(4, 8), kCool), 2);
}

TEST_F(ControllerFamilyPixelTest, ATrimFollowsItsRectangleWithoutANewKeyFrame)
{
    Run("trim <- orrery.AnimationControllerTrim(); trim.width = 16; trim.height = 16;"
        "trim.Init(strip); trim.SetMotion(0, 0); trim.ConnectRenderSlot(main, 1);");
    // The default rectangle shows strip cell 0; setting left to 32 shows cell 2 of the 16-pixel
    // cells without a new SetMotion.
    EXPECT_LE(ColorDistance(PixelAfterFrame(8, 8), Fixture::Animation::SheetCellColor(0)), 2);
    EXPECT_EQ(ReadBack().At(20, 8), kBlack);
    Run("trim.left = 32;");
    EXPECT_LE(ColorDistance(PixelAfterFrame(8, 8), Fixture::Animation::SheetCellColor(2)), 2);
    // Width 8 halves the quad, so x 4 still shows cell 2 and x 12 is empty; width 0 then draws
    // nothing.
    Run("trim.width = 8;");
    EXPECT_LE(ColorDistance(PixelAfterFrame(4, 8), Fixture::Animation::SheetCellColor(2)), 2);
    EXPECT_EQ(ReadBack().At(12, 8), kBlack);
    Run("trim.width = 0;");
    EXPECT_EQ(PixelAfterFrame(4, 8), kBlack);
}

TEST_F(ControllerFamilyPixelTest, ATrailDrawsItsRibbonUnlessLengthOrWidthIsZero)
{
    Run("trail <- orrery.AnimationControllerTrail(); trail.Init(strip); trail.SetMotion(0, 0);"
        "trail.length = 8; trail.width = 8; trail.ConnectRenderSlot(main, 1);");
    auto trail = Instance<Orrery::AnimationControllerTrail>("trail");
    ASSERT_NE(trail, nullptr);
    // Three transforms across the screen at y 24 give the ribbon its points; width 8 makes a band
    // about y 20..28, so y 10 and y 38 stay black.
    for (float x : {4.0f, 32.0f, 60.0f}) {
        const D3DXMATRIX m = Translation(x, 24);
        trail->SetWorldTransform(&m);
    }
    EXPECT_NE(PixelAfterFrame(32, 24), kBlack);
    EXPECT_EQ(ReadBack().At(32, 10), kBlack);
    EXPECT_EQ(ReadBack().At(32, 38), kBlack);
    Run("trail.width = 0;");
    EXPECT_EQ(PixelAfterFrame(32, 24), kBlack);
    Run("trail.width = 8; trail.length = 0;");
    EXPECT_EQ(PixelAfterFrame(32, 24), kBlack);
    Run("trail.length = 8;");
    EXPECT_NE(PixelAfterFrame(32, 24), kBlack);
}

TEST_F(ControllerFamilyPixelTest, AuraCopiesShrinkAndGainAlphaWithTheirPosition)
{
    Run("c <- orrery.AnimationController2D(); c.Init(grey); c.SetMotion(0, 0);"
        "aura <- orrery.Aura(); aura.Init(c, 4, 1, 0); aura.scale = 2.0; aura.ConnectRenderSlot(main, 1);");
    auto controller = Instance<Orrery::AnimationController2D>("c");
    ASSERT_NE(controller, nullptr);
    // The controller sits centred at (32, 24), since motion 0 of grey pivots at the cell centre.
    const D3DXMATRIX m = Translation(32, 24);
    controller->SetWorldTransform(&m);
    // Copies 0..3: half sizes 16, 14, 12, 10 px, added with alpha 0, 1/4, 1/2, 3/4 of 0x40.
    struct Sample {
        int x;
        std::uint32_t level;
    };
    // x 49 is past copy 0's half size of 16; x 47 lies only in copy 0, whose alpha is 0; x 45 adds
    // copy 1 (0x10); x 43 adds copies 1 and 2 (0x30); x 37 adds all three (0x60); the left side
    // mirrors this.
    const Sample samples[] = {{32 + 17, 0}, {32 + 15, 0}, {32 + 13, 0x10}, {32 + 11, 0x30}, {32 + 5, 0x60},
                              {32 - 14, 0x10}, {32 - 12, 0x30}};
    Engine().Frame();
    const Host::RgbaImage once = ReadBack();
    for (const Sample& s : samples)
        EXPECT_LE(ColorDistance(once.At(static_cast<UINT>(s.x), 24), Grey(s.level)), 3) << "x " << s.x;
    // A second connection draws the copies twice.
    Run("aura.ConnectRenderSlot(main, 2);");
    // Two connections add the copies twice, so 0x60 doubles to 0xC0 at x 37.
    EXPECT_LE(ColorDistance(PixelAfterFrame(32 + 5, 24), Grey(0xC0)), 4);
    // Gone with its controller.
    controller.reset();
    Run("c = null; collectgarbage();");
    EXPECT_EQ(PixelAfterFrame(32 + 5, 24), kBlack);
}

TEST_F(ControllerFamilyPixelTest, AnAfterimageDrawsEveryStepthRecordWithItsShareOfAlpha)
{
    Run("c <- orrery.AnimationController2D(); c.Init(grey); c.SetMotion(1, 0);"
        "after <- orrery.Afterimage(); after.Init(c, 6, 4); after.ConnectRenderSlot(main, 1);");
    auto controller = Instance<Orrery::AnimationController2D>("c");
    auto afterimage = Instance<Orrery::Afterimage>("after");
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(afterimage, nullptr);
    // Six records at x 0, 10, ... 50, each 16 wide from its corner pivot.
    for (int i = 0; i < 6; ++i) {
        const D3DXMATRIX m = Translation(10.0f * static_cast<float>(i), 8);
        controller->SetWorldTransform(&m);
        afterimage->Update();
    }
    // Six records, step 4: only the record at position 2 (x 20..36), at 2/6 of the alpha.
    Engine().Frame();
    const Host::RgbaImage image = ReadBack();
    // Two sixths of 0x40 is 0x40 / 3, about 0x15.
    EXPECT_LE(ColorDistance(image.At(22, 12), Grey(0x40 / 3)), 3);
    EXPECT_LE(ColorDistance(image.At(34, 12), Grey(0x40 / 3)), 3);
    // Points outside x 20..36 stay black, including where the other records stood.
    for (int x : {2, 12, 18, 40, 52, 62})
        EXPECT_EQ(image.At(static_cast<UINT>(x), 12), kBlack) << "x " << x;
}

TEST_F(ControllerFamilyPixelTest, EachMaskPassShowsTheMaskTakeWhereTexelsAreRedOnlyAndGivesTheScreenBack)
{
    Run("c <- orrery.AnimationController2D(); c.Init(masks); ok <- c.SetMotion(0, 0); c.ConnectRenderSlot(main, 1);");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const std::uint32_t full = kMaskColor;
    const std::uint32_t half = 0xFF106020;  // the mask scaled by red 0x80
    Engine().Frame();
    const Host::RgbaImage image = ReadBack();
    // Both layers reach the screen: render target 0 came back after each pass.
    for (int left : {0, 24}) {
        SCOPED_TRACE(left);
        // At each layer, x +2 has red 0xFF and shows the mask colour in full, x +6 has red 0x80
        // and shows it halved, and x +12 is cool and shows unchanged.
        EXPECT_LE(ColorDistance(image.At(static_cast<UINT>(left + 2), 8), full), 3);
        EXPECT_LE(ColorDistance(image.At(static_cast<UINT>(left + 6), 8), half), 3);
        EXPECT_LE(ColorDistance(image.At(static_cast<UINT>(left + 12), 8), kCool), 3);
    }
    // x 20 lies between the two 16-wide layers and x 44 lies after the second.
    EXPECT_EQ(image.At(20, 8), kBlack);
    EXPECT_EQ(image.At(44, 8), kBlack);
}

}  // namespace
}  // namespace EngineTests
