/*
 * Gives each d3d9 test a fresh hidden SDL window and a device on it in SetUp, then takes both down
 * in TearDown. Unless a fixture changes width_ and height_ first, the back buffer is 16 x 16
 * X8R8G8B8 with a D24S8 depth buffer. The draw helpers send pre-transformed quads straight to the
 * device as two-triangle strips. ReadBack copies the back buffer into an image and keeps it in
 * lastImage_, and TearDown calls SaveLastImageIfFailed before releasing anything, so a failing
 * test leaves its last image as a PNG. CountPixels and ColorNear compare pixels per channel with a
 * tolerance.
 */
#include "DeviceFixture.h"

#include <cstdlib>
#include <filesystem>

namespace Host::Testing {

// Compares all four bytes, alpha included, so for 0xAARRGGBB it checks A, R, G and B alike.
bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Shifts 0, 8, 16 and 24 pick blue, green, red and alpha in turn.
    for (int shift = 0; shift < 32; shift += 8) {
        // Each byte is widened to int before subtracting, so the difference can be negative. For
        // example 0x30 against 0x33 gives -3.
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        // With a = 0xFF102030, b = 0xFF102233 and tolerance 2, green differs by 2 and passes, but
        // blue differs by 3 and fails here.
        if (std::abs(difference) > tolerance) {
            return false;
        }
    }
    return true;
}

void DeviceFixture::SetUp()
{
    // The last argument 0 leaves any SDL_VIDEODRIVER the caller already set, so a real driver can
    // still be chosen from outside.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // A failed ASSERT returns from SetUp; gtest then skips the test body but still runs TearDown,
    // which checks each pointer before releasing it.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = MakeWindow();
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3D_, nullptr);
    // Starts from all-zero parameters so that no field from an earlier value leaks into this
    // device.
    parameters_ = D3DPRESENT_PARAMETERS{};
    parameters_.BackBufferWidth = width_;
    parameters_.BackBufferHeight = height_;
    parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters_.BackBufferCount = 1;
    parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters_.hDeviceWindow = reinterpret_cast<HWND>(window_);
    parameters_.Windowed = 1;
    parameters_.EnableAutoDepthStencil = 1;
    parameters_.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters_.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // CreateDevice gets a copy, so whatever it writes into its argument leaves parameters_
    // untouched. Tests copy parameters_ again for Reset.
    D3DPRESENT_PARAMETERS parameters = parameters_;
    ASSERT_EQ(direct3D_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(window_),
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &parameters,
                                      &device_),
              D3D_OK);
    // Default states for every test: untransformed-colour vertices, no culling, so a quad's
    // winding does not matter, and no depth test.
    device_->SetFVF(kColorFvf);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The auto depth buffer exists but is ignored, so overlapping draws land in call order
    // whatever their z.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // With lighting off, the diffuse colour given in each vertex is the colour drawn.
    device_->SetRenderState(D3DRS_LIGHTING, 0);
}

SDL_Window* DeviceFixture::MakeWindow()
{
    // The window is sized from width_ and height_ as they are at SetUp. Being virtual, a fixture
    // can supply another window.
    return SDL_CreateWindow("d3d9 test", 0, 0, static_cast<int>(width_), static_cast<int>(height_),
                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

void DeviceFixture::TearDown()
{
    // Runs first, while the failed test's result and lastImage_ are still available.
    SaveLastImageIfFailed();
    if (device_) {
        // Expecting 0 checks that the test left no other reference to the device.
        EXPECT_EQ(device_->Release(), 0u);
    }
    if (direct3D_) {
        direct3D_->Release();
    }
    if (window_) {
        // The window goes last, after the device that draws on it.
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DeviceFixture::DrawRect(float left, float top, float right, float bottom, D3DCOLOR color, float z)
{
    // Top-left, top-right, bottom-left, bottom-right: as a triangle strip these make the two
    // triangles covering the rectangle, with rhw 1 so positions are taken as pixels.
    const ColorVertex vertices[4] = {
        {left, top, z, 1.0f, color},
        {right, top, z, 1.0f, color},
        {left, bottom, z, 1.0f, color},
        {right, bottom, z, 1.0f, color},
    };
    // The FVF is set on every call because a test may have switched to the textured format or a
    // declaration since.
    device_->SetFVF(kColorFvf);
    // ASSERT here only ends this helper; the calling test goes on, with the failure recorded.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ColorVertex)), D3D_OK);
}

void DeviceFixture::DrawTexturedRect(float left, float top, float right, float bottom, float u0, float v0, float u1,
                                     float v1, D3DCOLOR color)
{
    const TexturedVertex vertices[4] = {
        {left, top, 0.0f, 1.0f, color, u0, v0},
        {right, top, 0.0f, 1.0f, color, u1, v0},
        {left, bottom, 0.0f, 1.0f, color, u0, v1},
        {right, bottom, 0.0f, 1.0f, color, u1, v1},
    };
    device_->SetFVF(kTexturedFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(TexturedVertex)), D3D_OK);
}

RgbaImage DeviceFixture::ReadBack()
{
    RgbaImage image;
    // EXPECT rather than ASSERT, so a failed read still returns the (possibly empty) image to the
    // test.
    EXPECT_TRUE(ReadBackBuffer(device_, image));
    // Kept for SaveLastImageIfFailed; each read replaces the previous one.
    lastImage_ = image;
    return image;
}

void DeviceFixture::SaveLastImageIfFailed()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Nothing is written for a passing test, outside a running test, or when no image was read.
    if (!::testing::Test::HasFailure() || !info || lastImage_.pixels.empty()) {
        return;
    }
    // VIREO_BINARY_DIR names the build directory the PNG goes under.
    const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(folder);
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized names contain '/', which would otherwise create subdirectories. For example
    // "Suite/P" and "T/0" become "Suite_P.T_0".
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    // The result of WritePng is not checked; a failure to save leaves the test's own result
    // unchanged.
    WritePng((folder / (name + ".png")).string(), lastImage_);
}

int DeviceFixture::CountPixels(const RgbaImage& image, std::uint32_t color, int tolerance)
{
    int count = 0;
    for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
            // Scans row by row; an empty image gives 0.
            count += ColorNear(image.At(x, y), color, tolerance) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace Host::Testing
