// A 2D controller drawn through a render slot after a Camera2D, on the headless device.

#include <gtest/gtest.h>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/render/CommandSlot.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/animfile/SpriteSheet.h"

namespace EngineTests {
namespace {

// Opaque black: what the read-back shows where nothing was drawn.
constexpr std::uint32_t kBlack = 0xFF000000;

// Fixture: a 64×16 sheet of 16×16 cells, an animation file with one take, and a render script that
// executes the "main" slot. A 64×48 Camera2D sits at position 0 of that slot; controllers connect
// at position 1 so they draw after it.
class AnimationControllerPixelTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Fixture::Animation::File file;
        file.textures.push_back(Fixture::Animation::NamedTexture("strip.png"));
        // This take is what the tint test selects later with SetMotion(5, 0); the strip motion 0
        // comes from Create below.
        Fixture::Animation::Take take = Fixture::Animation::CellTake(5, 0, {2, 2}, 16, 16);
        file.takes.push_back(take);
        // The render function sets alpha blending, no depth test and a culling mode, then runs
        // every connection of the main slot in order.
        const std::string render = "function Render() { SetAlphaBlend(true); SetZTest(false); SetCulling(1);"
                                   " main.Execute(); }";
        folder_ = Place(Storage::kDisk, {{"strip.png", SheetPng(64, 16, 16, 16)},
                                         {"tinted.anm", Fixture::Animation::WriteAnimationFile(file)},
                                         {"render.nut", std::vector<std::uint8_t>(render.begin(), render.end())}});
        // Creates the slot, compiles and selects the render function, places the camera, then
        // gives the set a strip made by Create from the property and adds the file's takes with
        // Load.
        Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
            "orrery.renderer.CompileFile(" + Quoted(folder_ + "render.nut") + ");"
            "orrery.renderer.SetRenderFunction(\"Render\");"
            "cam <- orrery.Camera2D(); cam.width = 64; cam.height = 48; cam.ConnectRenderSlot(main, 0);"
            "set <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty();"
            "p.textureName = " + Quoted(folder_ + "strip.png") + "; p.width = 16; p.height = 16; p.frame = 2;"
            "set.Create(p); set.Load(" + Quoted(folder_ + "tinted.anm") + ", null);");
    }

    // Renders one whole frame and reads one pixel back; every call renders again, so changes made
    // between calls show up.
    std::uint32_t PixelAfterFrame(int x, int y)
    {
        Engine().Frame();
        return ReadBack().At(static_cast<UINT>(x), static_cast<UINT>(y));
    }

    std::string folder_;
};

// The strip shows only its 16-pixel cell, with black at x 40. The cell is still cell 0 after one
// update and changes to cell 1 after the second. The red set to 0 does not change the strip's
// colour.
TEST_F(AnimationControllerPixelTest, AStripShowsItsCellsInTurnUntintedWhileFileLayersAreTinted)
{
    Run("c <- orrery.AnimationController2D(); c.Init(set); c.SetMotion(0, 0); c.red = 0.0;"
        "c.ConnectRenderSlot(main, 1);");
    const std::uint32_t cell0 = Fixture::Animation::SheetCellColor(0);
    const std::uint32_t cell1 = Fixture::Animation::SheetCellColor(1);
    EXPECT_LE(ColorDistance(PixelAfterFrame(8, 8), cell0), 2);
    EXPECT_EQ(PixelAfterFrame(40, 8), kBlack);
    Run("c.Update();");
    EXPECT_LE(ColorDistance(PixelAfterFrame(8, 8), cell0), 2);
    Run("c.Update();");
    EXPECT_LE(ColorDistance(PixelAfterFrame(8, 8), cell1), 2);

    // The data file's layer draws with the 2D effect: the controller's red reaches it.
    Run("c.SetMotion(5, 0);");
    const std::uint32_t tinted = PixelAfterFrame(8, 8);
    EXPECT_EQ((tinted >> 16) & 0xFF, 0u);
    EXPECT_LE(ColorDistance(tinted | 0x00FF0000, cell0 | 0x00FF0000), 2);
}

// The controller is driven from C++ through a slot connection. The world moves it 24 down, so row
// 30 lies inside the sprite. Draw covers x 0 to 15: 2 shows the cell and 20 shows black.
// DrawAt(10, 0) covers x 10 to 25: 2 and 28 are black, 12 and 24 show the cell.
TEST_F(AnimationControllerPixelTest, DrawAtLandsTenPixelsRightOfDraw)
{
    auto controller = Sqrat::SharedPoolAllocator<Orrery::AnimationController2D>::Make(Engine().Vm());
    Sqrat::Object value = Engine().Evaluate("set");
    value.Push(Engine().Vm());
    // The set is taken from the script global, so this controller shares the strip the fixture
    // created.
    controller->Init(Sqrat::GetSharedInstance<Orrery::AnimationSet2D>(Engine().Vm(), -1));
    sq_poptop(Engine().Vm());
    ASSERT_TRUE(controller->SetMotion(0, 0));
    Sqrat::Object slotValue = Engine().Evaluate("main");
    slotValue.Push(Engine().Vm());
    auto slot = Sqrat::GetSharedInstance<Orrery::Renderer::CommandSlot>(Engine().Vm(), -1);
    sq_poptop(Engine().Vm());
    ASSERT_NE(slot, nullptr);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0.0f, 24.0f, 0.0f);
    controller->SetWorldTransform(&world);
    // Each lambda prepares, then draws, every frame. The plain connection is dropped before the
    // moved one is added, so each frame has only one draw of the sprite.
    auto plain = slot->Connect(1, [&] {
        controller->PrepareDraw();
        controller->Draw();
    });
    const std::uint32_t cell0 = Fixture::Animation::SheetCellColor(0);
    EXPECT_LE(ColorDistance(PixelAfterFrame(2, 30), cell0), 2);
    EXPECT_EQ(PixelAfterFrame(20, 30), kBlack);
    plain.disconnect();
    auto moved = slot->Connect(1, [&] {
        controller->PrepareDraw();
        controller->DrawAt(10.0f, 0.0f);
    });
    EXPECT_EQ(PixelAfterFrame(2, 30), kBlack);
    EXPECT_LE(ColorDistance(PixelAfterFrame(12, 30), cell0), 2);
    EXPECT_LE(ColorDistance(PixelAfterFrame(24, 30), cell0), 2);
    EXPECT_EQ(PixelAfterFrame(28, 30), kBlack);
    moved.disconnect();
    // Both connections are already gone, so releasing the controller leaves the slot nothing that
    // points at it.
    controller.reset();
}

}  // namespace
}  // namespace EngineTests
