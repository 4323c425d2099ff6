/*
 * Checks device loss, Reset and cross-thread use against the fixture's device. Loss is forced
 * through a test hook. The tests check the order of results from Present, TestCooperativeLevel and
 * Reset, that Reset refuses while default-pool resources or the back buffer are still held, and
 * what state and back buffer size a successful Reset leaves. Each test copies parameters_ for
 * Reset so the fixture's template stays unchanged.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DeviceFixture.h"
#include "host/d3d9/D3D9TestHooks.h"

namespace Host::Testing {
namespace {

class DeviceLossTest : public DeviceFixture {};

TEST_F(DeviceLossTest, ForcedLossIsReportedUntilReset)
{
    // The expected results below come from this hook: Present and the checks right after it report
    // lost, a later check turns to not-reset, and a Reset succeeds from then on.
    D3D9TestHooks::ForceDeviceLoss(device_, 2);
    // Present is the first call to see the loss.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = parameters_;
    // Reset while the device still reports lost fails with DEVICELOST, not INVALIDCALL.
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // From here the device can be reset, and it keeps reporting so until Reset is called.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Draws on a lost device are accepted and do nothing.
    DrawRect(0, 0, 4, 4, 0xFFFFFFFFu);
    // Reset in the not-reset state brings the device back, and Present works again.
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Each frame may come from another thread: the context follows the thread that draws.
TEST_F(DeviceLossTest, FramesMayComeFromDifferentThreads)
{
    // The main thread draws and presents first, so the other thread takes over a device already
    // used elsewhere.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Captures this, so DrawRect and device_ are used from the new thread; nothing else touches
    // the device until join.
    std::thread other([this] {
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
        DrawRect(0, 0, 4, 4, 0xFF0000FFu);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    });
    // Join before ReadBack, so everything the other thread drew is finished.
    other.join();
    const RgbaImage image = ReadBack();
    // (1, 1) lies inside the 4 x 4 blue rectangle drawn on the other thread.
    EXPECT_EQ(image.At(1, 1), 0xFF0000FFu);
    // (8, 8) lies outside the rectangle, so it shows the other thread's green clear, not the first
    // red one.
    EXPECT_EQ(image.At(8, 8), 0xFF00FF00u);
}

TEST_F(DeviceLossTest, ResetFailsWhileADefaultPoolResourceLives)
{
    struct Case {
        const char* name;
        DWORD usage;
        D3DPOOL pool;
        bool blocks;
    };
    // blocks says whether the live texture makes Reset fail: default-pool textures do, managed
    // ones don't.
    const Case cases[] = {
        {"render texture", D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, true},
        {"default texture", 0, D3DPOOL_DEFAULT, true},
        {"managed texture", 0, D3DPOOL_MANAGED, false},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture, nullptr), D3D_OK);
        D3DPRESENT_PARAMETERS parameters = parameters_;
        // A refused Reset reports INVALIDCALL and leaves the device waiting for a Reset.
        EXPECT_EQ(device_->Reset(&parameters), c.blocks ? D3DERR_INVALIDCALL : D3D_OK) << c.name;
        if (c.blocks) {
            EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << c.name;
        }
        texture->Release();
        // Once the texture is released the same Reset succeeds; for the managed case this is a
        // second successful Reset in a row.
        EXPECT_EQ(device_->Reset(&parameters), D3D_OK) << c.name;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A dynamic default-pool vertex buffer blocks Reset just as a default-pool texture does.
    ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = parameters_;
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL);
    buffer->Release();
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
}

TEST_F(DeviceLossTest, ResetFailsWhileTheBackBufferIsHeld)
{
    IDirect3DSurface9* backBuffer = nullptr;
    // GetBackBuffer adds a reference to the back buffer that the test must give back.
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = parameters_;
    // While that reference lives, Reset refuses.
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL);
    backBuffer->Release();
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
}

TEST_F(DeviceLossTest, ResetResizesTheBackBufferAndRestoresDefaultStates)
{
    // Set to a non-default value so the test can see Reset put it back.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    D3DPRESENT_PARAMETERS parameters = parameters_;
    parameters.BackBufferWidth = 8;
    parameters.BackBufferHeight = 4;
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    // 7 is a value neither check expects, so a GetRenderState that wrote nothing would show.
    DWORD value = 7;
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    // Reset turned alpha blending back off.
    EXPECT_EQ(value, 0u);
    device_->GetRenderState(D3DRS_ZENABLE, &value);
    // ZENABLE comes back as D3DZB_TRUE, not the D3DZB_FALSE the fixture set, since the parameters
    // ask for an auto depth buffer.
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
    D3DVIEWPORT9 viewport{};
    device_->GetViewport(&viewport);
    // The viewport follows the new 8 x 4 back buffer, while the window is still 16 x 16.
    EXPECT_EQ(viewport.Width, 8u);
    EXPECT_EQ(viewport.Height, 4u);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    const RgbaImage image = ReadBack();
    // The image comes from the back buffer, so it has the reset size, not the window's.
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
    // 8 x 4 = 32: the clear covers every pixel of the resized buffer.
    EXPECT_EQ(CountPixels(image, 0xFF00FF00u), 32);
}

// What a render texture's owner does across a reset: release it when lost, make it again when
// restored. The new one starts empty, whatever the old one held.
TEST_F(DeviceLossTest, RenderTextureComesBackEmptyAfterReset)
{
    // Each call makes a new 8 x 8 default-pool render texture; the caller owns it and must release
    // it.
    const auto makeTarget = [this] {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                         nullptr),
                  D3D_OK);
        return texture;
    };
    IDirect3DTexture9* texture = makeTarget();
    IDirect3DSurface9* surface = nullptr;
    // Drawing goes to the texture's level 0 surface, which adds a reference released below.
    texture->GetSurfaceLevel(0, &surface);
    device_->SetRenderTarget(0, surface);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
    RgbaImage before;
    // ReadSurface reads the render target surface directly, not the back buffer.
    ASSERT_TRUE(ReadSurface(device_, surface, before));
    EXPECT_EQ(before.At(3, 3), 0xFFFF00FFu);
    // Both references must go before Reset, which otherwise refuses as
    // ResetFailsWhileADefaultPoolResourceLives shows.
    surface->Release();
    texture->Release();

    D3DPRESENT_PARAMETERS parameters = parameters_;
    // No default-pool resource is alive here, so Reset succeeds.
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    texture = makeTarget();
    texture->GetSurfaceLevel(0, &surface);
    RgbaImage after;
    ASSERT_TRUE(ReadSurface(device_, surface, after));
    // 8 x 8 = 64 pixels, all 0x00000000, alpha included: none of the old magenta survives.
    EXPECT_EQ(CountPixels(after, 0x00000000u), 64);
    surface->Release();
    texture->Release();
}

}  // namespace
}  // namespace Host::Testing
