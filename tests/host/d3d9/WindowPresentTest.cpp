// Presenting into the window: straight drawing when the window has the back buffer's size and
// the device's window format, the scaled, letterboxed copy when it has another size.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/DeviceWindow.h"

namespace Host::Testing {
namespace {

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kYellow = 0xFFFFFF00u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

struct WindowCase {
    const char* name;
    int windowWidth;  // the back buffer is kWidth x kHeight
    bool copiesEachFrame;
};

class WindowPresentTest : public DeviceFixture, public ::testing::WithParamInterface<WindowCase> {
protected:
    SDL_Window* MakeWindow() override
    {
        RequestDeviceWindowFormat();
        SDL_Window* window = SDL_CreateWindow("present test", 0, 0, GetParam().windowWidth, kHeight,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GL_ResetAttributes();
        return window;
    }

    // The same rectangle with its corners listed counter-clockwise on screen.
    void DrawReversedRect(float left, float top, float right, float bottom, D3DCOLOR color)
    {
        const ColorVertex vertices[4] = {{left, top, 0.0f, 1.0f, color}, {left, bottom, 0.0f, 1.0f, color},
                                         {right, top, 0.0f, 1.0f, color}, {right, bottom, 0.0f, 1.0f, color}};
        device_->SetFVF(kColorFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ColorVertex)), D3D_OK);
    }

    // Top left yellow in front of a hidden white, bottom right green, top right blue (a clear of
    // a viewport), the rest black; a counter-clockwise red square is culled.
    void DrawFrame()
    {
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        device_->SetViewport(&whole);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        DrawRect(0, 0, 8, 8, kYellow, 0.25f);
        DrawRect(0, 0, 8, 8, kWhite, 0.75f);
        DrawRect(8, 8, 16, 16, kGreen, 0.5f);
        DrawReversedRect(0, 8, 8, 16, kRed);
        const D3DVIEWPORT9 topRight{8, 0, 8, 8, 0.0f, 1.0f};
        device_->SetViewport(&topRight);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    static D3DCOLOR Expected(UINT x, UINT y)
    {
        if (y < 8) {
            return x < 8 ? kYellow : kBlue;
        }
        return x >= 8 ? kGreen : kBlack;
    }

    static void ExpectFrame(const RgbaImage& image, UINT left)
    {
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                ASSERT_TRUE(ColorNear(image.At(left + x, y), Expected(x, y), 0))
                    << "at " << x << ", " << y << ": " << std::hex << image.At(left + x, y);
            }
        }
    }
};

TEST_P(WindowPresentTest, WindowShowsTheBackBufferUpright)
{
    static_assert(kWidth == 16 && kHeight == 16);
    const WindowCase& c = GetParam();
    DrawFrame();
    const std::uint64_t copiesBefore = D3D9TestHooks::FrameCopyCount(device_);
    constexpr int kFrames = 3;
    for (int frame = 0; frame < kFrames; ++frame) {
        DrawFrame();
        ExpectFrame(ReadBack(), 0);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    const std::uint64_t copies = D3D9TestHooks::FrameCopyCount(device_) - copiesBefore;
    EXPECT_EQ(copies, c.copiesEachFrame ? static_cast<std::uint64_t>(kFrames) : 0u);

    RgbaImage shown;
    ASSERT_TRUE(ReadWindow(device_, shown));
    lastImage_ = shown;
    ASSERT_EQ(shown.width, static_cast<UINT>(c.windowWidth));
    ASSERT_EQ(shown.height, kHeight);
    // The back buffer keeps its proportions, centred on black.
    const UINT left = (shown.width - kWidth) / 2;
    ExpectFrame(shown, left);
    for (UINT y = 0; y < shown.height; ++y) {
        for (UINT x = 0; x < left; ++x) {
            ASSERT_TRUE(ColorNear(shown.At(x, y), kBlack, 0)) << x << ", " << y;
            ASSERT_TRUE(ColorNear(shown.At(shown.width - 1 - x, y), kBlack, 0)) << x << ", " << y;
        }
    }
}

// A new device's surfaces are in the window from its creation on: its first frame (where a game's
// loop would pay for it) copies nothing more than any later frame, and shows what it drew.
TEST_P(WindowPresentTest, TheFirstFrameCopiesNoMoreThanTheOthers)
{
    const WindowCase& c = GetParam();
    const std::uint64_t copiesBefore = D3D9TestHooks::FrameCopyCount(device_);
    DrawFrame();
    ExpectFrame(ReadBack(), 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::uint64_t copies = D3D9TestHooks::FrameCopyCount(device_) - copiesBefore;
    EXPECT_EQ(copies, c.copiesEachFrame ? 1u : 0u);
    RgbaImage shown;
    ASSERT_TRUE(ReadWindow(device_, shown));
    lastImage_ = shown;
    ExpectFrame(shown, (shown.width - kWidth) / 2);
}

// The back buffer stores no alpha: whatever alpha a clear is given, blending reads a destination
// alpha of 1, in the window as in a surface of its own; and a clear of the whole buffer and of a
// part of it both take effect.
TEST_P(WindowPresentTest, ClearsOfAnXrgbBackBufferLeaveDestinationAlphaAtOne)
{
    const D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    for (int frame = 0; frame < 2; ++frame) {
        device_->SetViewport(&whole);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00102030u, 1.0f, 0), D3D_OK);
        const D3DRECT part{0, 8, 8, 16};
        ASSERT_EQ(device_->Clear(1, &part, D3DCLEAR_TARGET, 0x00405060u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
        DrawRect(8, 0, 16, 16, kWhite);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        const RgbaImage image = ReadBack();
        lastImage_ = image;
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                const D3DCOLOR expected = x >= 8 ? kWhite : y >= 8 ? 0xFF405060u : 0xFF102030u;
                ASSERT_TRUE(ColorNear(image.At(x, y) | 0xFF000000u, expected, 0))
                    << "frame " << frame << " at " << x << ", " << y << ": " << std::hex << image.At(x, y);
            }
        }
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
}

// A thread that presents frame after frame keeps the context, so letting go of it sends nothing
// to the rasteriser: the present must. Otherwise the frames pile up unrendered behind a window
// whose swap sends nothing (an off-screen one), in one batch of scratch memory (a copy of the
// rasteriser's state at each texture change) that grows by tens of megabytes until the
// rasteriser's limit, and every frame touches fresh pages for it.
TEST_P(WindowPresentTest, PresentedFramesDoNotPileUpInMemory)
{
    IDirect3DTexture9* textures[2] = {};
    for (IDirect3DTexture9*& texture : textures) {
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    }
    const auto frame = [&] {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        for (int draw = 0; draw < 8; ++draw) {
            device_->SetTexture(0, textures[draw % 2]);
            DrawTexturedRect(0, 0, 8, 8, 0, 0, 1, 1);
        }
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    const std::size_t before = mallinfo2().uordblks;
    std::size_t most = before;
    for (int i = 0; i < 200; ++i) {
        frame();
        most = std::max(most, mallinfo2().uordblks);
        // A game waits for its next tick: the rasteriser keeps up with the frames sent to it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device_->SetTexture(0, nullptr);
    for (IDirect3DTexture9* texture : textures) {
        texture->Release();
    }
    // 200 frames of 8 texture changes held in one batch take over 50 MB.
    EXPECT_LT(most - before, std::size_t{8} << 20);
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowPresentTest,
                         ::testing::Values(WindowCase{"Direct", 16, false}, WindowCase{"Letterboxed", 32, true}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Host::Testing
