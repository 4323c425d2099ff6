/*
 * Implements the fixture. SetUp brings up SDL video, a hidden window and a graphics object on it,
 * and the helpers build textures, draw quads and read pixels back. Each ReadBack keeps its image
 * in lastImage_, which TearDown writes out as a PNG when the test has failed. TearDown checks each
 * member before releasing it, so when a failed assertion stops SetUp early, TearDown releases only
 * what was made.
 */
#include "GraphicsFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/d3d9/VideoSubsystem.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/TextureResource.h"

namespace GX4::Testing {

void GraphicsFixture::SetUp()
{
    // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Set right after the subsystem starts, so TearDown quits it even if a later step fails.
    videoOpen_ = true;
    window_ = SDL_CreateWindow("graphics test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    graphics_ = CreateGraphics();
    ASSERT_TRUE(graphics_->Create(Window(), kWidth, kHeight, false));
    // No culling and no depth test, so quads draw whatever their winding and depth.
    Context().SetCulling(D3DCULL_NONE);
    Context().SetZTest(false);
}

void GraphicsFixture::TearDown()
{
    // Only failed tests that read back at least one image write a file, named <suite>.<test>.png.
    if (HasFailure() && lastImage_.width > 0) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(folder);
        Host::WritePng((folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string(),
                       lastImage_);
    }
    if (graphics_) {
        // Releases the object's device, factory and context before dropping the pointer.
        graphics_->Release();
        graphics_.reset();
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoOpen_) {
        videoOpen_ = false;
        Host::QuitVideoSubsystem();
    }
}

IDirect3DDevice9* GraphicsFixture::Device() const { return (*graphics_->GetDevice())->GetDevice(); }

D3D9Effect::SharedParameters& GraphicsFixture::Shared() const { return *(*Context().GetEffect())->shared; }

TextureHandle GraphicsFixture::MakeTexture(std::uint32_t width, std::uint32_t height,
                                           const std::vector<std::uint32_t>& texels)
{
    TextureHandle texture = graphics_->CreateTexture(width, height, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* d3dTexture = texture.resource->Get();
    EXPECT_NE(d3dTexture, nullptr);
    if (!d3dTexture) {
        return texture;
    }
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(d3dTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Copied row by row because the locked pitch may exceed width × 4 bytes; texels must hold
        // width × height entries in row order.
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * width], width * 4);
    }
    d3dTexture->UnlockRect(0);
    return texture;
}

void GraphicsFixture::DrawQuad(ID3DXEffect& effect, UINT pass, float left, float top, float right, float bottom)
{
    // Strip order is top-left, top-right, bottom-left, bottom-right, with u running 0..1 left to
    // right and v running 0..1 top to bottom.
    const QuadVertex vertices[4] = {
        {left, top, 0, 0, 0}, {right, top, 0, 1, 0}, {left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}};
    Context().SetInputLayout(Context().GetInputLayout(0));
    UINT passes = 0;
    ASSERT_EQ(effect.Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    // The pass must exist in the effect's current technique.
    ASSERT_LT(pass, passes);
    ASSERT_EQ(effect.BeginPass(pass), D3D_OK);
    Context().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(QuadVertex));
    effect.EndPass();
    effect.End();
}

// D3DX multiplies row vectors, so the left matrix applies first. The mapping shifts by half a
// pixel, scales to the two-unit clip range with y flipped, then moves the origin to the top-left.
// For width 4, x 0 → (−0.5)(0.5) − 1 = −1.25 and x 4 → 0.75, which under Direct3D 9's pixel-centre
// rule lays x 0..4 exactly over pixels 0..3. z is scaled by 0.001 and moved to 0.5 so it stays
// inside the depth range.
D3DXMATRIX GraphicsFixture::PixelMapping(float width, float height)
{
    D3DXMATRIX toCentre;
    D3DXMATRIX scaling;
    D3DXMATRIX toClip;
    D3DXMatrixTranslation(&toCentre, -0.5f, -0.5f, 0.0f);
    D3DXMatrixScaling(&scaling, 2.0f / width, -2.0f / height, 0.001f);
    D3DXMatrixTranslation(&toClip, -1.0f, 1.0f, 0.5f);
    return toCentre * scaling * toClip;
}

Host::RgbaImage GraphicsFixture::ReadBack()
{
    Host::RgbaImage image;
    EXPECT_TRUE(Host::ReadBackBuffer(Device(), image));
    lastImage_ = image;
    return image;
}

Host::RgbaImage GraphicsFixture::ReadBack(const TextureHandle& texture)
{
    Host::RgbaImage image;
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference to the surface, which is released once the surface is read.
    EXPECT_EQ(texture.resource->Get()->GetSurfaceLevel(0, &surface), D3D_OK);
    if (surface) {
        EXPECT_TRUE(Host::ReadSurface(Device(), surface, image));
        surface->Release();
    }
    lastImage_ = image;
    return image;
}

void ExpectPixels(const Host::RgbaImage& image, std::initializer_list<ExpectedPixel> pixels)
{
    for (const ExpectedPixel& pixel : pixels) {
        EXPECT_EQ(image.At(pixel.x, pixel.y), pixel.color) << "at (" << pixel.x << ", " << pixel.y << ")";
    }
}

bool ColorNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Compares the four bytes one at a time, from blue up to alpha.
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance) {
            return false;
        }
    }
    return true;
}

}  // namespace GX4::Testing
