// The render machine and its command slots, driven by scripts in both machines.

#include "core/script/bind/Class.h"
#include "app/system/System.h"
#include "engine/render/CommandSlot.h"
#include "tests/engine/render/RenderFixture.h"
#include "tools/bytewriter/ScratchFolder.h"

#include <gtest/gtest.h>

namespace {

using Log = std::vector<std::string>;

// Adds a helper that installs a render function running slot "main", and one that turns a script
// expression into the native command slot.
class RenderManagerTest : public EngineTests::RenderTest {
protected:
    // A render function that executes the slot "main".
    void RenderMain()
    {
        // SetRenderFunction takes the name of a render machine function, so the function is
        // compiled there first.
        RunInRenderMachine("function Render() { main.Execute(); }");
        Run("orrery.renderer.SetRenderFunction(\"Render\");");
    }

    std::shared_ptr<Orrery::Renderer::CommandSlot> Slot(const std::string& expression)
    {
        const Sqrat::Object value = Evaluate(expression);
        sq_pushobject(Engine().Vm(), value.GetObject());
        // A shared pointer lets two expressions be compared by identity, as in the check of
        // orrery.renderer.slot.main.
        auto slot = Sqrat::GetSharedInstance<Orrery::Renderer::CommandSlot>(Engine().Vm(), -1);
        sq_pop(Engine().Vm(), 1);
        return slot;
    }
};

TEST_F(RenderManagerTest, SlotsDrawByOrderThenByConnection)
{
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\");"
        "a <- MakeProbe(\"a\"); b <- MakeProbe(\"b\"); c <- MakeProbe(\"c\");"
        "a.ConnectRenderSlot(main, 10); b.ConnectRenderSlot(main, 5); c.ConnectRenderSlot(main, 5);");
    RenderMain();
    DrawScene();
    // Lower order runs first, so b and c (5) come before a (10); b and c share an order, and b was
    // connected first, so the log is b, c, a.
    EXPECT_EQ(drawn_, (Log{"b", "c", "a"}));
    EXPECT_EQ(Slot("orrery.renderer.slot.main"), Slot("main"));
}

TEST_F(RenderManagerTest, AHiddenSlotKeepsItsRoutines)
{
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\"); a <- MakeProbe(\"a\"); a.ConnectRenderSlot(main, 0);");
    RenderMain();
    // A hidden slot skips its routines but keeps them: the first frame draws nothing, and showing
    // it draws a again.
    Run("main.Show(false);");
    DrawScene();
    EXPECT_TRUE(drawn_.empty());
    Run("main.Show(true);");
    DrawScene();
    EXPECT_EQ(drawn_, (Log{"a"}));
    // Clear drops the routines, so the third frame adds nothing and the log stays {"a"}.
    Run("main.Clear();");
    DrawScene();
    EXPECT_EQ(drawn_, (Log{"a"}));
}

TEST_F(RenderManagerTest, ASlotMadeAgainUnderItsNameLeavesTheOldRoutinesUndrawn)
{
    Run("old <- orrery.renderer.CreateCommandSlot(\"main\"); a <- MakeProbe(\"a\"); a.ConnectRenderSlot(old, 0);");
    RenderMain();
    // Making "main" again strips the old slot, which keeps zero connections. The render function's
    // main is now the fresh slot.
    Run("fresh <- orrery.renderer.CreateCommandSlot(\"main\");");
    DrawScene();
    Run("old.Execute();");
    EXPECT_TRUE(drawn_.empty());
    EXPECT_EQ(Slot("old")->ConnectionCount(), 0u);
    // b is drawn by old.Execute here, and a by the frame through fresh, so the log is b then a.
    Run("a.ConnectRenderSlot(fresh, 0); b <- MakeProbe(\"b\"); b.ConnectRenderSlot(old, 0); old.Execute();");
    DrawScene();
    // The old slot is no one's any more: what connects to it is drawn only by its own Execute.
    EXPECT_EQ(drawn_, (Log{"b", "a"}));
    EXPECT_EQ(Slot("orrery.renderer.slot.main"), Slot("fresh"));
}

TEST_F(RenderManagerTest, WithoutARenderFunctionOfItsOwnAFrameDrawsNoScene)
{
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\"); a <- MakeProbe(\"a\"); a.ConnectRenderSlot(main, 0);");
    // The fixture's default render function counts as present but runs no slot of this test;
    // naming a missing function leaves none.
    EXPECT_TRUE(manager_->HasRenderFunction());
    DrawScene();
    EXPECT_TRUE(drawn_.empty());
    Run("orrery.renderer.SetRenderFunction(\"missing\");");
    EXPECT_FALSE(manager_->HasRenderFunction());
    DrawScene();
    EXPECT_TRUE(drawn_.empty());
}

TEST_F(RenderManagerTest, RenderFunctionErrorsAreReportedAndFramesGoOn)
{
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\"); a <- MakeProbe(\"a\"); a.ConnectRenderSlot(main, 0);");
    RunInRenderMachine("function Broken() { main.Execute(); throw \"broken\"; }"
                       "function WithParameter(x) { main.Execute(); }"
                       "function Named() { main.Execute(); }");
    // Broken runs main before it throws, so a is drawn once. WithParameter draws nothing, and
    // neither error escapes DrawScene.
    for (const char* name : {"Broken", "WithParameter"}) {
        Run(std::string("orrery.renderer.SetRenderFunction(\"") + name + "\");");
        EXPECT_NO_THROW(DrawScene()) << name;
    }
    EXPECT_EQ(drawn_, (Log{"a"}));
    // DrawScriptFunction runs a named function directly. Named and Broken each draw a once and
    // missing adds nothing, which makes three entries.
    Engine().System()->DrawScriptFunction("Named");
    Engine().System()->DrawScriptFunction("Broken");
    Engine().System()->DrawScriptFunction("missing");
    EXPECT_EQ(drawn_, (Log{"a", "a", "a"}));
}

TEST_F(RenderManagerTest, ARenderTargetConnectedToASecondSlotLeavesTheFirst)
{
    Run("first <- orrery.renderer.CreateCommandSlot(\"first\"); second <- orrery.renderer.CreateCommandSlot(\"second\");"
        "target <- orrery.RenderTarget(); target.ConnectRenderSlot(first, 0); target.ConnectRenderSlot(second, 3);"
        "camera <- orrery.Camera2D(); camera.ConnectRenderSlot(first, 0); camera.ConnectRenderSlot(second, 0);"
        "camera.ConnectRenderSlot(second, 1);");
    // A render target moves to the slot it connects to last, while a camera keeps each connection.
    // So first holds the camera (1), and second holds the target and the camera twice (3).
    EXPECT_EQ(Slot("first")->ConnectionCount(), 1u);
    EXPECT_EQ(Slot("second")->ConnectionCount(), 3u);
    // Dropping the script references frees the objects, and their connections go with them.
    Run("target = null; camera = null;");
    EXPECT_EQ(Slot("first")->ConnectionCount(), 0u);
    EXPECT_EQ(Slot("second")->ConnectionCount(), 0u);
}

TEST_F(RenderManagerTest, EngineObjectsMadeInTheRenderMachineFindTheSystem)
{
    // Engine objects built in the render machine work there. SetRenderTarget with an integer runs
    // without a script error.
    RunInRenderMachine("made <- RenderTarget(); made.Create(8, 8); made.Save(\"ignored.png\");"
                       "screen <- ScreenRenderer(); screen.SetRenderTarget(made); screen.SetRenderTarget(3);");
    // A ScreenRenderer starts with scale 1, alpha 1 and x 0.
    RunInRenderMachine("if (screen.sx != 1.0 || screen.alpha != 1.0 || screen.x != 0.0) throw \"defaults\";");
}

TEST_F(RenderManagerTest, CompileFileOfAMissingFileIsFalseInBothMachines)
{
    const Fixture::ScratchFolder folder(VIREO_BINARY_DIR "/test-output/render-manager");
    const std::string source = "function FromFile() { main.Execute(); }";
    // The render script is written to a scratch folder so that CompileFile has a real path to
    // load.
    const std::string script = folder.Write("render.nut", std::vector<std::uint8_t>(source.begin(), source.end()));
    Run("main <- orrery.renderer.CreateCommandSlot(\"main\"); a <- MakeProbe(\"a\"); a.ConnectRenderSlot(main, 0);"
        "missing <- orrery.renderer.CompileFile(\"no/such/render.nut\");"
        "present <- orrery.renderer.CompileFile(\"" + script + "\");");
    // In the main machine, CompileFile answers false for a missing file and true for one that
    // compiles.
    EXPECT_FALSE(Bool("missing"));
    EXPECT_TRUE(Bool("present"));
    // The render machine's CompileFile takes a second argument and also answers false for a
    // missing file.
    RunInRenderMachine("inRender <- CompileFile(\"no/such/render.nut\", null);"
                       "if (inRender != false) throw \"compiled a missing file\";");
    // FromFile is defined by the compiled file in the render machine, and it draws a.
    Run("orrery.renderer.SetRenderFunction(\"FromFile\");");
    DrawScene();
    EXPECT_EQ(drawn_, (Log{"a"}));
}

TEST_F(RenderManagerTest, RenderStateFunctionsTakeTheirArguments)
{
    // The state setters take booleans and integers alike without a script error.
    RunInRenderMachine("SetAlphaTest(true); SetAlphaTest(1); SetAlphaBlend(true); SetZTest(false); SetZWrite(0);"
                       "SetBlend(3); SetFilter(2); SetCulling(1);");
}

}  // namespace
