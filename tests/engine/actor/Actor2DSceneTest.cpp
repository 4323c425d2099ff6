// A game scene as a script builds it: data made by gxan, a manager, a group, a world, a camera
// and a render slot; the hero walks into a wall and both show where their bounds say.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/engine/animation/AnimationFixture.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace EngineTests {
namespace {

// Cells of 16 x 16: the hero walks through cells 0 and 1 (four ticks each), the wall is cell 2.
constexpr const char* kRecipe = R"(sheet scene.png 64 16 16 16
motion 1
frame 4
sprite 0 0 0 16 16
body 0 0 15 15
box2 0 0 15 15
frame 4
sprite 0 16 0 16 16
body 0 0 15 15
box2 0 0 15 15
motion 2
frame 100
sprite 0 32 0 16 16
body 0 0 15 15
box2 0 0 15 15
)";

// The render function reaches the command slot through the script global main, so CompileFile can
// only run after main has been created.
constexpr const char* kRender = "function Render() { SetAlphaBlend(true); SetZTest(false); SetCulling(1);"
                                " main.Execute(); }";

// AnimationFixture provides Run, Engine, ReadBack and ColorDistance.
class Actor2DSceneTest : public AnimationFixture {};

TEST_F(Actor2DSceneTest, AGameScenePlays)
{
    Fixture::ScratchFolder folder(VIREO_BINARY_DIR "/test-output/actor-scene");
    // Write returns the full path of the file it wrote. That path goes to gxan as the recipe to
    // read.
    const std::string recipe = folder.Write("scene.txt", std::vector<std::uint8_t>(kRecipe, kRecipe + strlen(kRecipe)));
    folder.Write("render.nut", std::vector<std::uint8_t>(kRender, kRender + strlen(kRender)));
    // Runs the gxan tool built next to the tests to turn the recipe into scene.anm. The test stops
    // on a nonzero exit status, because the script below loads that file.
    ASSERT_EQ(std::system((VIREO_BINARY_DIR "/bin/gxan " + recipe + " " + folder.Path("scene.anm")).c_str()), 0);

    // The camera is 64 x 48 and drawn through main. The hero starts at x 0 moving 1 per tick with
    // collisionMask 2, and the wall sits at x 40 with callbackGroup 2. Sixty group updates would
    // carry the hero to x 60 if nothing stopped it.
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
        "orrery.renderer.CompileFile(" + Quoted(folder.Path("render.nut")) + ");"
        "orrery.renderer.SetRenderFunction(\"Render\");"
        "cam <- orrery.Camera2D(); cam.width = 64; cam.height = 48; cam.ConnectRenderSlot(main, 0);"
        "world <- orrery.World2D(); grp <- orrery.Actor2DGroup(); grp.SetWorld(world); grp.SetCamera(cam);"
        "mgr <- orrery.Actor2DManager(); mgr.Init(grp);"
        "loaded <- mgr.LoadAnimationData(" + Quoted(folder.Path("scene.anm")) + ", null);"
        "keyFrames <- {};"
        "hero <- mgr.CreateActor2D(0, 16, 1, function(slot) {"
        "  SetMotion(1, 0); vx = 1; collisionMask = 2; callbackGroup = 1; ConnectRenderSlot(slot, 1);"
        "  SetUpdateFunction(function() { keyFrames[keyFrame] <- true; return true; });"
        "}, main);"
        "wall <- mgr.CreateActor2D(40, 16, 1, function(slot) {"
        "  SetMotion(2, 0); callbackGroup = 2; ConnectRenderSlot(slot, 1);"
        "}, main);"
        "for (local i = 0; i < 60; i++) grp.Update();");
    EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
    const float heroRight = Engine().Evaluate("hero.right").Cast<float>();
    const float wallLeft = Engine().Evaluate("wall.left").Cast<float>();
    // The body box 0..15 spans 16 pixels, so the hero stops at x 24, where its right edge 24 + 16
    // meets the wall's left edge 40.
    EXPECT_NEAR(heroRight, wallLeft, 0.05f);
    EXPECT_NEAR(Engine().Evaluate("hero.x").Cast<float>(), 24.0f, 0.05f);
    // The contact on the hero's right reports 2, the value the script gave both the hero's
    // collisionMask and the wall's callbackGroup.
    EXPECT_EQ(Engine().Evaluate("hero.hitRight").Cast<int>(), 2);
    EXPECT_EQ(Engine().Evaluate("wall.x").Cast<float>(), 40.0f);
    // The update function records each key frame it sees. With four ticks per key frame, 60
    // updates must pass through key frame 1.
    EXPECT_TRUE(Engine().Evaluate("1 in keyFrames").Cast<bool>());

    Engine().Frame();
    const Host::RgbaImage image = ReadBack();
    const int heroCell = Engine().Evaluate("hero.keyFrame").Cast<int>();
    // Adding 0.5 before the int conversion rounds the bound to the nearest pixel instead of
    // truncating it.
    const int heroLeft = static_cast<int>(Engine().Evaluate("hero.left").Cast<float>() + 0.5f);
    const int top = static_cast<int>(Engine().Evaluate("hero.top").Cast<float>() + 0.5f);
    EXPECT_EQ(top, 16);
    // Inside each body box, its own cell; left of the hero, nothing.
    EXPECT_LE(ColorDistance(image.At(static_cast<UINT>(heroLeft + 8), 24), Fixture::Animation::SheetCellColor(heroCell)),
              2);
    EXPECT_LE(ColorDistance(image.At(static_cast<UINT>(wallLeft + 8), 24), Fixture::Animation::SheetCellColor(2)), 2);
    EXPECT_EQ(image.At(static_cast<UINT>(heroLeft - 4), 24) & 0xFFFFFF, 0u);
    // Row 8 lies above the top edge at 16, so the hero's column is empty there.
    EXPECT_EQ(image.At(static_cast<UINT>(heroLeft + 8), 8) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace EngineTests
