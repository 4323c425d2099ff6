// Presenting into the window: straight drawing when the window has the back buffer's size, the
// scaled, letterboxed copy when it has another.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/Screenshot.h"

namespace {

using Host::RgbaImage;
using Host::Testing::ColorNear;
using Host::Testing::ColorVertex;
using Host::Testing::kColorFvf;

constexpr UINT kSize = 16;
constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kYellow = 0xFFFFFF00u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

struct WindowCase {
    const char* name;
    int windowWidth;
    int windowHeight;
    bool copiesEachFrame;
};

class WindowPresentTest : public ::testing::TestWithParam<WindowCase> {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The game window's pixel format, which the back buffer and depth surface can live in.
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window_ = SDL_CreateWindow("present test", 0, 0, GetParam().windowWidth, GetParam().windowHeight,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GL_ResetAttributes();
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D_, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = kSize;
        parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = reinterpret_cast<HWND>(window_);
        parameters.Windowed = 1;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device_),
                  D3D_OK);
    }

    void TearDown() override
    {
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (direct3D_) {
            direct3D_->Release();
        }
        if (window_) {
            SDL_DestroyWindow(window_);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Corners listed clockwise on screen unless counterClockwise.
    void DrawRect(float left, float top, float right, float bottom, D3DCOLOR color, float z,
                  bool counterClockwise = false)
    {
        const ColorVertex clockwise[4] = {
            {left, top, z, 1.0f, color}, {right, top, z, 1.0f, color},
            {left, bottom, z, 1.0f, color}, {right, bottom, z, 1.0f, color}};
        const ColorVertex reversed[4] = {clockwise[0], clockwise[2], clockwise[1], clockwise[3]};
        device_->SetFVF(kColorFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, counterClockwise ? reversed : clockwise,
                                           sizeof(ColorVertex)),
                  D3D_OK);
    }

    // Top left yellow (in front of a hidden white), bottom right green, top right blue (a clear
    // of a viewport), the rest black; a counter-clockwise red square is culled.
    void DrawFrame()
    {
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        const D3DVIEWPORT9 whole{0, 0, kSize, kSize, 0.0f, 1.0f};
        device_->SetViewport(&whole);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        DrawRect(0, 0, 8, 8, kYellow, 0.25f);
        DrawRect(0, 0, 8, 8, kWhite, 0.75f);
        DrawRect(8, 8, 16, 16, kGreen, 0.5f);
        DrawRect(0, 8, 8, 16, kRed, 0.0f, true);
        const D3DVIEWPORT9 topRight{8, 0, 8, 8, 0.0f, 1.0f};
        device_->SetViewport(&topRight);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    static D3DCOLOR Expected(UINT x, UINT y)
    {
        if (x < 8 && y < 8) {
            return kYellow;
        }
        if (x >= 8 && y < 8) {
            return kBlue;
        }
        return x >= 8 && y >= 8 ? kGreen : kBlack;
    }

    static void ExpectFrame(const RgbaImage& image, UINT left, UINT top)
    {
        for (UINT y = 0; y < kSize; ++y) {
            for (UINT x = 0; x < kSize; ++x) {
                ASSERT_TRUE(ColorNear(image.At(left + x, top + y), Expected(x, y), 0))
                    << "at " << x << ", " << y << ": " << std::hex << image.At(left + x, top + y);
            }
        }
    }

    SDL_Window* window_ = nullptr;
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_P(WindowPresentTest, WindowShowsTheBackBufferUpright)
{
    const WindowCase& c = GetParam();
    DrawFrame();
    const std::uint64_t copiesBefore = Host::D3D9TestHooks::FrameCopyCount(device_);
    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame) {
        DrawFrame();
        RgbaImage back;
        ASSERT_TRUE(Host::ReadBackBuffer(device_, back));
        ExpectFrame(back, 0, 0);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    const std::uint64_t copies = Host::D3D9TestHooks::FrameCopyCount(device_) - copiesBefore;
    EXPECT_EQ(copies, c.copiesEachFrame ? static_cast<std::uint64_t>(kFrames) : 0u);

    RgbaImage shown;
    ASSERT_TRUE(Host::ReadWindow(device_, shown));
    ASSERT_EQ(shown.width, static_cast<UINT>(c.windowWidth));
    ASSERT_EQ(shown.height, static_cast<UINT>(c.windowHeight));
    // The back buffer keeps its proportions, centred on black.
    const UINT left = (shown.width - kSize) / 2;
    ExpectFrame(shown, left, 0);
    for (UINT y = 0; y < shown.height; ++y) {
        for (UINT x = 0; x < left; ++x) {
            ASSERT_TRUE(ColorNear(shown.At(x, y), kBlack, 0)) << x << ", " << y;
            ASSERT_TRUE(ColorNear(shown.At(shown.width - 1 - x, y), kBlack, 0)) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowPresentTest,
                         ::testing::Values(WindowCase{"same size: drawn straight in", kSize, kSize, false},
                                           WindowCase{"wider: letterboxed copy", 2 * kSize, kSize, true}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             return info.param.copiesEachFrame ? std::string("Letterboxed") : std::string("Direct");
                         });

}  // namespace
