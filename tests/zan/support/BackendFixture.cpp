/*
 * Sets up and tears down a real Direct3D 9 backend for rendering tests. SetUp starts SDL video
 * with the offscreen driver by default, then opens a hidden window and creates the platform
 * graphics object on it. It then takes that object's device, turns off culling, depth and
 * lighting, and installs a CZanDX_GXCommon over the device as the global graphics instance.
 * TearDown undoes these steps in reverse. MakeTexture fills a texture through a lock, and both
 * ReadBack overloads refill lastImage_, which TearDown saves as a PNG when the test has failed.
 */
#include "BackendFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/d3d9/D3D9InterfaceIds.h"
#include "platform/graphics/ID3D9Device.h"

namespace Zan::Testing {

void BackendFixture::SetUp()
{
    // The 0 overwrite flag keeps any SDL_VIDEODRIVER already set in the environment, so a run can
    // still choose another driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // An ASSERT in SetUp only returns from SetUp. Members not yet made stay null, and TearDown's
    // null checks allow for that.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("zan test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    graphics_ = GX4::CreateGraphics();
    ASSERT_TRUE(graphics_->Create(reinterpret_cast<HWND>(window_), kWidth, kHeight, false));
    // device_ is borrowed from graphics_. TearDown never releases it on its own.
    device_ = (*graphics_->GetDevice())->GetDevice();
    ASSERT_NE(device_, nullptr);
    // Culling, depth testing and lighting are off, so drawn 2D geometry shows whatever its winding
    // or depth.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    backend_ = std::make_unique<CZanDX_GXCommon>(device_, graphics_);
    GraphicsInstance() = backend_.get();
}

void BackendFixture::TearDown()
{
    // A width above zero means some ReadBack filled the image. A failing test that never read back
    // writes no file.
    if (HasFailure() && lastImage_.width > 0) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(folder);
        // Writes the file as <suite>.<test>.png in test-output under the build directory.
        Host::WritePng((folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string(),
                       lastImage_);
    }
    // The global pointer is cleared first so nothing reaches the backend while it goes. The
    // backend goes before graphics_, because it was made over graphics_'s device.
    GraphicsInstance() = nullptr;
    backend_.reset();
    if (graphics_) {
        graphics_->Release();
        graphics_.reset();
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// texels must hold width*height entries, row-major. Each row copies width*4 bytes to offset
// y*pitch, because pitch can exceed the row size. For example, with width 3 and pitch 16, row 1
// starts at byte 16 and takes 12 bytes. If the lock fails, the test is marked failed and the
// unfilled texture is still returned.
TextureHandle BackendFixture::MakeTexture(int width, int height, const std::vector<std::uint32_t>& texels)
{
    TextureHandle texture = backend_->CreateTexture(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 1);
    int pitch = 0;
    const std::shared_ptr<void> bits = backend_->LockTextureRect(texture, 0, nullptr, 0, &pitch);
    EXPECT_TRUE(bits);
    if (bits) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(bits.get()) + y * pitch, &texels[y * width], width * 4);
        }
    }
    return texture;
}

Host::RgbaImage BackendFixture::ReadBack()
{
    // Reset first so that a failed read leaves an empty image, not the previous one.
    lastImage_ = Host::RgbaImage{};
    EXPECT_TRUE(Host::ReadBackBuffer(device_, lastImage_));
    return lastImage_;
}

Host::RgbaImage BackendFixture::ReadBack(const TextureHandle& texture)
{
    lastImage_ = Host::RgbaImage{};
    void* found = nullptr;
    // A null handle, or one whose object is not a texture, returns an empty image. Each successful
    // QueryInterface or GetSurfaceLevel adds a reference, and the matching Release calls below
    // drop it.
    if (texture.Get() && SUCCEEDED(texture.Get()->QueryInterface(IID_IDirect3DTexture9, &found))) {
        auto* asTexture = static_cast<IDirect3DTexture9*>(found);
        IDirect3DSurface9* level = nullptr;
        if (SUCCEEDED(asTexture->GetSurfaceLevel(0, &level))) {
            EXPECT_TRUE(Host::ReadSurface(device_, level, lastImage_));
            level->Release();
        }
        asTexture->Release();
    }
    return lastImage_;
}

}  // namespace Zan::Testing
