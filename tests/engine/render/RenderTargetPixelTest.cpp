// Render targets on the headless device: what a slot draws after a render target lands in its
// texture on white, and the frame goes on in the back buffer once the render function returns.

#include "core/script/bind/Class.h"
#include "engine/render/RenderTarget.h"
#include "host/d3d9/D3D9.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/TextureHandle.h"
#include "tests/engine/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0xFF000000;

// Pre-transformed coloured vertices, drawn with the fixed path.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

class RenderTargetPixelTest : public EngineTests::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Run("rt <- orrery.renderer.CreateCommandSlot(\"rt\");"
            "target <- orrery.RenderTarget(); target.Create(64, 64); target.ConnectRenderSlot(rt, 0);"
            "probe <- MakeProbe(\"probe\"); probe.ConnectRenderSlot(rt, 1);");
        RunInRenderMachine("function Render() { rt.Execute(); }");
        Run("orrery.renderer.SetRenderFunction(\"Render\");");
        onProbeDraw_ = [this](const std::string&) {
            Engine().Context().DrawRect(probeLeft_, 8.0f, probeLeft_ + 8.0f, 16.0f, kRed, true);
        };
    }

    GX4::TextureHandle TargetTexture()
    {
        const Sqrat::Object value = Evaluate("target");
        sq_pushobject(Engine().Vm(), value.GetObject());
        auto* target = Sqrat::GetInstance<Orrery::Renderer::RenderTarget>(Engine().Vm(), -1);
        sq_pop(Engine().Vm(), 1);
        return target != nullptr ? target->Texture() : GX4::TextureHandle{};
    }

    // A rectangle at depth z through the fixed path, depth-tested and written.
    void DrawDepthRect(float left, float right, float z, D3DCOLOR color)
    {
        IDirect3DDevice9* device = Device();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetProgram(nullptr);
        device->SetTexture(0, nullptr);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        const ScreenVertex vertices[] = {{left, 0.0f, z, 1.0f, color},
                                         {right, 0.0f, z, 1.0f, color},
                                         {left, 48.0f, z, 1.0f, color},
                                         {right, 48.0f, z, 1.0f, color}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
    }

    float probeLeft_ = 8.0f;
};

TEST_F(RenderTargetPixelTest, ATargetClearsToWhiteEachTimeItsSlotRuns)
{
    for (float left : {8.0f, 32.0f}) {
        probeLeft_ = left;
        ASSERT_TRUE(Engine().Context().BeginScene());
        DrawScene();
        Engine().Context().EndScene();
        const Host::RgbaImage image = ReadBack(TargetTexture());
        ASSERT_EQ(image.width, 64u);
        const auto inside = static_cast<UINT>(left + 4.0f);
        const UINT other = left == 8.0f ? 36u : 12u;
        EXPECT_EQ(image.At(inside, 12), kRed) << left;
        EXPECT_EQ(image.At(other, 12), kWhite) << left;
        EXPECT_EQ(image.At(2, 2), kWhite) << left;
        EXPECT_EQ(image.At(63, 63), kWhite) << left;
    }
}

// A target stays bound until the render function returns: at the end of slot "bg" it takes what
// slot "main" draws after it too.
TEST_F(RenderTargetPixelTest, ATargetTakesTheSlotsExecutedAfterItsOwn)
{
    Run("bg <- orrery.renderer.CreateCommandSlot(\"bg\"); main <- orrery.renderer.CreateCommandSlot(\"main\");"
        "target.ConnectRenderSlot(bg, 100); hero <- MakeProbe(\"hero\"); hero.ConnectRenderSlot(main, 0);");
    RunInRenderMachine("function Layered() { bg.Execute(); main.Execute(); }");
    Run("orrery.renderer.SetRenderFunction(\"Layered\");");
    Engine().Frame();
    EXPECT_EQ(drawn_, std::vector<std::string>{"hero"});
    EXPECT_EQ(ReadBack().At(12, 12), kBlack);
    EXPECT_EQ(ReadBack(TargetTexture()).At(12, 12), kRed);
}

// The update binds the target outside the render function: the next frame begins in the back
// buffer all the same, and the target keeps what it had.
TEST_F(RenderTargetPixelTest, ATargetBoundByTheUpdateTakesNoFrame)
{
    Run("rt.Clear(); orrery.SetGlobalUpdateFunction(function() { target.SetRenderTarget(); });");
    Engine().SetClearColor(kBlue);
    for (int frame = 0; frame < 2; ++frame) {
        Engine().Tick();
        Engine().Frame();
        EXPECT_EQ(ReadBack().At(12, 12), kBlue) << frame;
        EXPECT_EQ(ReadBack().At(60, 40), kBlue) << frame;
    }
}

TEST_F(RenderTargetPixelTest, AfterTheRenderFunctionTheFrameDrawsIntoTheBackBufferWithItsDepth)
{
    ASSERT_TRUE(Engine().Context().BeginScene());
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f, 0);
    DrawDepthRect(0.0f, 32.0f, 0.2f, kBlue);
    DrawScene();
    // Behind the blue half, in front of the cleared depth elsewhere.
    DrawDepthRect(0.0f, 64.0f, 0.8f, kGreen);
    Engine().Context().EndScene();
    const Host::RgbaImage screen = ReadBack();
    EXPECT_EQ(screen.At(4, 20), kBlue);
    EXPECT_EQ(screen.At(28, 40), kBlue);
    EXPECT_EQ(screen.At(36, 20), kGreen);
    EXPECT_EQ(screen.At(60, 4), kGreen);
    const Host::RgbaImage target = ReadBack(TargetTexture());
    EXPECT_EQ(target.At(12, 12), kRed);
    EXPECT_EQ(target.At(40, 40), kWhite);
}

}  // namespace
