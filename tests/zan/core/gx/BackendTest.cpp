/*
 * Tests a Direct3D 9 drawing backend through the BackendFixture base, whose backend_, device_ and
 * graphics_ members and ReadBack and MakeTexture helpers every test uses. Each test drives the
 * backend and then checks the result straight from the device (render states, transforms, bound
 * surfaces), from pixels read back after drawing, or from files written to a temporary folder. The
 * tests cover blend modes, render targets and their depth-stencil surfaces, projection offsets,
 * rectangle drawing, back-buffer capture, texture copies, BMP and PNG save and load, lock
 * lifetime, shared handles, device loss and reset, and pixel shaders. The fixture's helpers drop
 * each COM reference as soon as they get it and return raw pointers that are only compared by
 * address.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "host/window/Messages.h"
#include "platform/graphics/D3D9Device.h"
#include "platform/graphics/image/PngDecoder.h"
#include "tests/zan/support/BackendFixture.h"

namespace Zan::Testing {
namespace {

class BackendTest : public BackendFixture {
protected:
    // A failed read is recorded as a test failure without stopping the test, and 0 is returned.
    DWORD State(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        EXPECT_EQ(device_->GetRenderState(state, &value), D3D_OK);
        return value;
    }

    // QueryInterface adds a reference, which is released at once. The returned pointer is only
    // compared with the bound target.
    IDirect3DSurface9* LevelZero(const TextureHandle& texture)
    {
        void* found = nullptr;
        EXPECT_EQ(texture.Get()->QueryInterface(IID_IDirect3DTexture9, &found), S_OK);
        auto* asTexture = static_cast<IDirect3DTexture9*>(found);
        IDirect3DSurface9* level = nullptr;
        asTexture->GetSurfaceLevel(0, &level);
        asTexture->Release();
        level->Release();  // the texture handle keeps it alive
        return level;
    }

    // GetRenderTarget adds a reference, which is released at once. The pointer is only used to
    // compare identity.
    IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* target = nullptr;
        device_->GetRenderTarget(0, &target);
        target->Release();
        return target;
    }

    // A device with no depth surface gives nullptr. A reference is released only when a surface
    // came back.
    IDirect3DSurface9* CurrentDepth()
    {
        IDirect3DSurface9* depth = nullptr;
        if (SUCCEEDED(device_->GetDepthStencilSurface(&depth)) && depth) {
            depth->Release();
        }
        return depth;
    }

    // Each process gets its own folder under the system temp path, created on every call.
    // TempPath("") yields that folder with a trailing separator.
    static std::string TempPath(const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("zan-backend-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }

    // Reads the whole file as bytes. A missing file gives an empty vector.
    static std::vector<std::uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads size bytes as little-endian by shifting in from the highest byte down: bytes 44 33 22
    // 11 give 0x11223344.
    static std::uint32_t Little(const std::vector<std::uint8_t>& bytes, std::size_t at, int size)
    {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | bytes[at + i];
        }
        return value;
    }
};

// One expected set of blend states for each mode passed to SetBlendMode.
struct BlendRow {
    int mode;
    DWORD op, source, destination;
};

TEST_F(BackendTest, BlendModesSetTheirRowsAndSeparateAlphaOnlyOffScreen)
{
    // Modes -1 and 6 get the same row as mode 0 (ONE, ZERO with ADD).
    const BlendRow rows[] = {
        {-1, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
        {0, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
        {1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {2, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {3, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {4, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
        {5, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ONE},
        {6, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
    };
    const TextureHandle target =
        backend_->CreateTexture(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
    for (const bool offscreen : {false, true}) {
        // An empty handle binds the default back buffer; the first pass runs on screen, the second
        // on the texture.
        backend_->SetRenderTarget(offscreen ? target : TextureHandle(), 0);
        for (const BlendRow& row : rows) {
            SCOPED_TRACE("mode " + std::to_string(row.mode) + (offscreen ? " off-screen" : " on screen"));
            // The alpha factors are set to ZERO and the enable flag to 7 before each call, so the
            // checks show what SetBlendMode writes. On screen the alpha factors stay ZERO; off
            // screen they become ONE with separate alpha turned on. The enable flag stays 7, so it
            // is never written.
            device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
            device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
            device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 7);
            backend_->SetBlendMode(row.mode);
            EXPECT_EQ(State(D3DRS_BLENDOP), row.op);
            EXPECT_EQ(State(D3DRS_SRCBLEND), row.source);
            EXPECT_EQ(State(D3DRS_DESTBLEND), row.destination);
            EXPECT_EQ(State(D3DRS_SEPARATEALPHABLENDENABLE), offscreen ? 1u : 0u);
            EXPECT_EQ(State(D3DRS_SRCBLENDALPHA), offscreen ? DWORD{D3DBLEND_ONE} : DWORD{D3DBLEND_ZERO});
            EXPECT_EQ(State(D3DRS_DESTBLENDALPHA), offscreen ? DWORD{D3DBLEND_ONE} : DWORD{D3DBLEND_ZERO});
            EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 7u);  // never touched
        }
    }
}

TEST_F(BackendTest, RenderTargetTextureBindsItsDepthStencilAndEmptyHandleRestoresTheDefaults)
{
    // The default surfaces are recorded before any binding, so the restore can be checked by
    // address.
    IDirect3DSurface9* defaultTarget = CurrentTarget();
    IDirect3DSurface9* defaultDepth = CurrentDepth();
    const TextureHandle target =
        backend_->CreateTexture(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target.info.textureWidth, 64);
    EXPECT_EQ(target.info.imageHeight, 48);
    EXPECT_EQ(target.info.format, static_cast<std::uint32_t>(D3DFMT_A8R8G8B8));
    // A render-target texture also gets a D24S8 depth-stencil surface of the same 64×48 size,
    // which the checks below confirm.
    ASSERT_TRUE(target.depthStencil);
    void* found = nullptr;
    ASSERT_EQ(target.depthStencil.Get()->QueryInterface(IID_IDirect3DSurface9, &found), S_OK);
    auto* depth = static_cast<IDirect3DSurface9*>(found);
    D3DSURFACE_DESC desc{};
    depth->GetDesc(&desc);
    // Only the address is used after this release.
    depth->Release();
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);

    backend_->SetRenderTarget(target, 0);
    EXPECT_EQ(CurrentTarget(), LevelZero(target));
    EXPECT_EQ(CurrentDepth(), depth);
    // While a texture is bound, GetBackBufferDesc reports its size, not the screen's.
    const Size2D bound = backend_->GetBackBufferDesc();
    EXPECT_EQ(bound.width, 64);
    EXPECT_EQ(bound.height, 48);

    backend_->SetRenderTarget(TextureHandle(), 0);
    EXPECT_EQ(CurrentTarget(), defaultTarget);
    EXPECT_EQ(CurrentDepth(), defaultDepth);
    // Setting a blend mode after the restore shows that off-screen state no longer applies.
    backend_->SetBlendMode(1);
    EXPECT_EQ(State(D3DRS_SEPARATEALPHABLENDENABLE), 0u);  // the off-screen flag is clear again
    const Size2D screen = backend_->GetBackBufferDesc();
    EXPECT_EQ(screen.width, kWidth);
    EXPECT_EQ(screen.height, kHeight);
}

TEST_F(BackendTest, ProjectionOffsetMovesTheThirdRowByPixelsOfTheTarget)
{
    // Entries run 0.25, 0.5 … 4.0, so each one is distinct and non-zero; m[2][0] is 2.25 and
    // m[2][1] is 2.5.
    D3DMATRIX stored{};
    for (int i = 0; i < 16; ++i) {
        stored.m[i / 4][i % 4] = 0.25f * static_cast<float>(i + 1);
    }
    backend_->SetProjectionTransform(stored);
    backend_->SetProjectionOffset(10.0f, 20.0f);
    D3DMATRIX applied{};
    device_->GetTransform(D3DTS_PROJECTION, &applied);
    // The offset is divided by 640 for x and 360 for y and applied to the third row. x is
    // subtracted: 2.25 − 10/640 = 2.234375. y is added: 2.5 + 20/360.
    EXPECT_FLOAT_EQ(applied.m[2][0], stored.m[2][0] - 10.0f / 640.0f);
    EXPECT_FLOAT_EQ(applied.m[2][1], stored.m[2][1] + 20.0f / 360.0f);
    EXPECT_FLOAT_EQ(applied.m[0][0], stored.m[0][0]);
    D3DMATRIX reported{};
    backend_->GetProjectionTransform(reported);
    // GetProjectionTransform returns the matrix as stored, without the offset.
    EXPECT_EQ(std::memcmp(&reported, &stored, sizeof stored), 0);
    float x = 0.0f;
    float y = 0.0f;
    backend_->GetProjectionOffset(&x, &y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);

    // A zero offset applies the stored matrix unchanged.
    backend_->SetProjectionOffset(0.0f, 0.0f);
    device_->GetTransform(D3DTS_PROJECTION, &applied);
    EXPECT_EQ(std::memcmp(&applied, &stored, sizeof stored), 0);
}

TEST_F(BackendTest, FillRectCoversExactlyItsPixels)
{
    // Clearing to opaque black gives every untouched pixel the value 0xFF000000.
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    backend_->SetTexture(TextureHandle(), 0);
    // The right and bottom edges are exclusive: x and y run from 10 to 19, which covers 10×10 =
    // 100 pixels.
    backend_->FillRect(10.0f, 10.0f, 20.0f, 20.0f, 0xFFFF0000u);
    const Host::RgbaImage image = ReadBack();
    int count = 0;
    for (UINT y = 0; y < 40; ++y) {
        for (UINT x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            const std::uint32_t pixel = image.At(x, y);
            count += pixel == 0xFFFF0000u;
            EXPECT_EQ(pixel, inside ? 0xFFFF0000u : 0xFF000000u) << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(count, 100);
}

// Lines sit on pixel edges after the half-pixel move; which side lights is the device's
// line rule. Each edge lies within one pixel of its coordinate and the inside stays empty.
TEST_F(BackendTest, RectangleOutlinesDrawFourEdgesAndNoInside)
{
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    backend_->SetTexture(TextureHandle(), 0);
    // The edges lie at x = 5 and 15, and at y = 5 and 12.
    backend_->DrawRect(5.0f, 5.0f, 15.0f, 12.0f, 0xFF00FF00u);
    const Host::RgbaImage image = ReadBack();
    int left = 0, right = 0, top = 0, bottom = 0;
    for (UINT y = 0; y < 20; ++y) {
        for (UINT x = 0; x < 20; ++x) {
            if (image.At(x, y) == 0xFF000000u) {
                continue;
            }
            EXPECT_EQ(image.At(x, y), 0xFF00FF00u);
            // A lit pixel counts as near the edge at coordinate c when it is at c − 1 or c; for
            // the left edge, that means x = 4 or 5.
            const bool nearLeft = x + 1 >= 5 && x <= 5;
            const bool nearRight = x + 1 >= 15 && x <= 15;
            const bool nearTop = y + 1 >= 5 && y <= 5;
            const bool nearBottom = y + 1 >= 12 && y <= 12;
            EXPECT_TRUE(nearLeft || nearRight || nearTop || nearBottom) << "at " << x << ", " << y;
            left += nearLeft;
            right += nearRight;
            top += nearTop;
            bottom += nearBottom;
        }
    }
    // The vertical edges span 7 rows (5 to 12) and the horizontal edges span 10 columns (5 to 15);
    // each minimum is one less than that.
    EXPECT_GE(left, 6);
    EXPECT_GE(right, 6);
    EXPECT_GE(top, 9);
    EXPECT_GE(bottom, 9);
}

TEST_F(BackendTest, CaptureBackBufferCopiesTheTopLeftOfTheFrame)
{
    // Fills the frame with blue and its top-left 8×8 with yellow. The 32×16 target then takes the
    // top-left of the frame, so (3,3) is yellow and (20,10) is blue.
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    const D3DRECT corner{0, 0, 8, 8};
    backend_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFF00u, 1.0f, 0);
    const TextureHandle target =
        backend_->CreateTexture(32, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
    EXPECT_TRUE(backend_->CaptureBackBuffer(target));
    const Host::RgbaImage image = ReadBack(target);
    ASSERT_EQ(image.width, 32u);
    EXPECT_EQ(image.At(3, 3), 0xFFFFFF00u);
    EXPECT_EQ(image.At(20, 10), 0xFF0000FFu);
    // An empty target handle makes the capture fail.
    EXPECT_FALSE(backend_->CaptureBackBuffer(TextureHandle()));
}

TEST_F(BackendTest, CopyRenderTargetDataReadsTheTargetIntoSystemMemory)
{
    const TextureHandle target =
        backend_->CreateTexture(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
    backend_->SetRenderTarget(target, 0);
    // The target is cleared while bound and then unbound again before the copy. Only pixel (0,0)
    // gets 0xFF102030.
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80336699u, 1.0f, 0);
    const D3DRECT corner{0, 0, 1, 1};
    backend_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    backend_->SetRenderTarget(TextureHandle(), 0);
    const TextureHandle copy = backend_->CreateTexture(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, 0, 1);
    ASSERT_EQ(backend_->CopyRenderTargetData(target, copy), D3D_OK);
    int pitch = 0;
    // The lock lasts as long as the returned pointer; pitch receives the row length in bytes.
    const std::shared_ptr<void> bits = backend_->LockTextureRect(copy, 0, nullptr, D3DLOCK_READONLY, &pitch);
    ASSERT_TRUE(bits);
    const auto* bytes = static_cast<const std::uint8_t*>(bits.get());
    // A8R8G8B8 texels lie in memory as B, G, R, A.
    EXPECT_EQ(bytes[0], 0x30);  // blue, green, red, alpha
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x10);
    EXPECT_EQ(bytes[3], 0xFF);
    // Finds the last texel at row 7, column 15, at 4 bytes per texel. The pitch is used because a
    // row may be longer than 64 bytes.
    const std::uint8_t* last = bytes + 7 * pitch + 15 * 4;
    EXPECT_EQ(last[0], 0x99);
    EXPECT_EQ(last[2], 0x33);
    EXPECT_EQ(last[3], 0x80);
    EXPECT_EQ(backend_->CopyRenderTargetData(TextureHandle(), copy), E_FAIL);
}

TEST_F(BackendTest, UpdateTextureCopiesSystemMemoryToTheDrawnTexture)
{
    // The braces end the lock before UpdateTexture runs, because the lock lasts while bits exists.
    const TextureHandle source = backend_->CreateTexture(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, 0, 1);
    {
        int pitch = 0;
        const std::shared_ptr<void> bits = backend_->LockTextureRect(source, 0, nullptr, 0, &pitch);
        ASSERT_TRUE(bits);
        const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        for (int y = 0; y < 2; ++y) {
            // Copies 8 bytes (two texels) into each row at the row's pitch offset.
            std::memcpy(static_cast<std::uint8_t*>(bits.get()) + y * pitch, texels + y * 2, 8);
        }
    }
    const TextureHandle shown = backend_->CreateTexture(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 0, 1);
    ASSERT_EQ(backend_->UpdateTexture(source, shown), D3D_OK);
    EXPECT_EQ(backend_->UpdateTexture(source, TextureHandle()), E_FAIL);

    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    // A pre-transformed quad from -0.5 to 19.5 covers pixels 0 to 19 exactly, following the
    // Direct3D 9 half-pixel rule. Each texel fills one 10×10 quadrant.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                            {19.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                            {-0.5f, 19.5f, 0, 1, 0xFFFFFFFFu, 0, 1},
                            {19.5f, 19.5f, 0, 1, 0xFFFFFFFFu, 1, 1}};
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Point filtering gives each quadrant the flat colour of a single texel, so (4,4) reads texel
    // (0,0) and (15,4) reads texel (1,0).
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    backend_->SetTexture(shown, 0);
    backend_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    backend_->SetTexture(TextureHandle(), 0);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(image.At(15, 4), 0xFF00FF00u);
    EXPECT_EQ(image.At(4, 15), 0xFF0000FFu);
    EXPECT_EQ(image.At(15, 15), 0xFFFFFFFFu);
}

TEST_F(BackendTest, SaveTextureWritesAThirtyTwoBitBitmapBottomRowFirst)
{
    // Pixels are given row by row: the top row is 0x11223344, 0x55667788.
    const TextureHandle texture = MakeTexture(2, 2, {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u});
    const std::string path = TempPath("two.bmp");
    ASSERT_EQ(backend_->SaveTexture(path.c_str(), texture, D3DXIFF_BMP), S_OK);
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    // The 70 bytes are a 14-byte file header, a 40-byte info header and 16 bytes of pixels.
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Header fields in order: file size 70, reserved 0, pixel data at 54, header size 40, width 2,
    // height 2 (positive, so rows run bottom first), 1 plane, 32 bits, no compression, 16 image
    // bytes, resolution 1×1, no palette.
    EXPECT_EQ(Little(bytes, 2, 4), 70u);
    EXPECT_EQ(Little(bytes, 6, 4), 0u);
    EXPECT_EQ(Little(bytes, 10, 4), 54u);
    EXPECT_EQ(Little(bytes, 14, 4), 40u);
    EXPECT_EQ(Little(bytes, 18, 4), 2u);
    EXPECT_EQ(Little(bytes, 22, 4), 2u);
    EXPECT_EQ(Little(bytes, 26, 2), 1u);
    EXPECT_EQ(Little(bytes, 28, 2), 32u);
    EXPECT_EQ(Little(bytes, 30, 4), 0u);
    EXPECT_EQ(Little(bytes, 34, 4), 16u);
    EXPECT_EQ(Little(bytes, 38, 4), 1u);
    EXPECT_EQ(Little(bytes, 42, 4), 1u);
    EXPECT_EQ(Little(bytes, 46, 4), 0u);
    EXPECT_EQ(Little(bytes, 50, 4), 0u);
    // The bottom row (0x99AABBCC, 0xDDEEFF00) comes first, each pixel as it lies in memory.
    EXPECT_EQ(Little(bytes, 54, 4), 0x99AABBCCu);
    EXPECT_EQ(Little(bytes, 58, 4), 0xDDEEFF00u);
    EXPECT_EQ(Little(bytes, 62, 4), 0x11223344u);
    EXPECT_EQ(Little(bytes, 66, 4), 0x55667788u);
}

TEST_F(BackendTest, SaveTextureAsPngRoundTripsThroughThePlatformDecoder)
{
    const TextureHandle texture = MakeTexture(2, 2, {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu});
    const std::string path = TempPath("two.png");
    ASSERT_EQ(backend_->SaveTexture(path.c_str(), texture, D3DXIFF_PNG), S_OK);
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    GX4::ByteCursor in(bytes.data(), bytes.size());
    GX4::Image image;
    ASSERT_TRUE(GX4::DecodePng(in, image, nullptr));
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    ASSERT_EQ(image.format, 32);
    const std::uint32_t expected[4] = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu};
    for (int i = 0; i < 4; ++i) {
        // Row is i/2 and column i%2; stride counts pixels, so the byte offset is (row·stride +
        // column)·4. For i = 3 that is (stride + 1)·4.
        const std::size_t at = static_cast<std::size_t>((i / 2) * image.stride + i % 2) * 4;
        EXPECT_EQ(Little(image.pixels, at, 4), expected[i]) << "pixel " << i;
    }
}

TEST_F(BackendTest, LoadTextureAdoptsWhatThePlatformLoadsWithItsSizes)
{
    // Six texels in a 3×2 image. The texture's own sizes are checked against GetTextureDesc rather
    // than fixed numbers.
    const TextureHandle saved = MakeTexture(3, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0, 0, 0x80FFFFFFu});
    const std::string path = TempPath("three.png");
    ASSERT_EQ(backend_->SaveTexture(path.c_str(), saved, D3DXIFF_PNG), S_OK);
    const TextureHandle loaded = backend_->LoadTexture(path.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.info.imageWidth, 3);
    EXPECT_EQ(loaded.info.imageHeight, 2);
    EXPECT_EQ(loaded.info.textureWidth, backend_->GetTextureDesc(loaded).width);
    EXPECT_EQ(loaded.info.textureHeight, backend_->GetTextureDesc(loaded).height);
    EXPECT_EQ(loaded.info.format, static_cast<std::uint32_t>(D3DFMT_A8R8G8B8));
    int pitch = 0;
    const std::shared_ptr<void> bits = backend_->LockTextureRect(loaded, 0, nullptr, D3DLOCK_READONLY, &pitch);
    ASSERT_TRUE(bits);
    const auto* texels = static_cast<const std::uint8_t*>(bits.get());
    // The first 12 bytes are the top row of three texels; bytes 4 to 7 are the second texel,
    // 0xFF00FF00.
    EXPECT_EQ(Little(std::vector<std::uint8_t>(texels, texels + 12), 4, 4), 0xFF00FF00u);

    // A missing file and a null path both give an empty handle.
    const TextureHandle missing = backend_->LoadTexture(TempPath("missing.png").c_str());
    EXPECT_FALSE(missing);
    EXPECT_FALSE(backend_->LoadTexture(nullptr));
}

TEST_F(BackendTest, SaveTextureRefusesWhatItCannotWrite)
{
    const TextureHandle texture = MakeTexture(2, 2, {0, 0, 0, 0});
    // A file format the texture writer does not know.
    const std::string unknown = TempPath("two.unknown");
    // A format the writer does not handle returns D3DERR_INVALIDCALL and creates no file.
    EXPECT_EQ(backend_->SaveTexture(unknown.c_str(), texture, static_cast<D3DXIMAGE_FILEFORMAT>(9)), D3DERR_INVALIDCALL);
    EXPECT_FALSE(std::filesystem::exists(unknown));
    // A folder that does not exist takes no file.
    EXPECT_EQ(backend_->SaveTexture((TempPath("") + "no/such/two.png").c_str(), texture, D3DXIFF_PNG), E_FAIL);
    // An empty path, a null path and an empty texture each return E_INVALIDARG.
    EXPECT_EQ(backend_->SaveTexture("", texture, D3DXIFF_BMP), E_INVALIDARG);
    EXPECT_EQ(backend_->SaveTexture(nullptr, texture, D3DXIFF_BMP), E_INVALIDARG);
    EXPECT_EQ(backend_->SaveTexture(TempPath("none.bmp").c_str(), TextureHandle(), D3DXIFF_BMP), E_INVALIDARG);

    // A texture that cannot be locked (a render target) fails before any file is made.
    const TextureHandle target =
        backend_->CreateTexture(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1);
    const std::string unlocked = TempPath("target.bmp");
    // The render target cannot be locked, so both BMP and PNG fail with E_FAIL and leave no file.
    EXPECT_EQ(backend_->SaveTexture(unlocked.c_str(), target, D3DXIFF_BMP), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(unlocked));
    const std::string unlockedPng = TempPath("target.png");
    EXPECT_EQ(backend_->SaveTexture(unlockedPng.c_str(), target, D3DXIFF_PNG), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(unlockedPng));
}

TEST_F(BackendTest, ALockStaysUntilTheLastCopyOfItsPointerGoes)
{
    const TextureHandle texture = MakeTexture(4, 4, std::vector<std::uint32_t>(16, 0));
    // A null pitch pointer is accepted.
    std::shared_ptr<void> first = backend_->LockTextureRect(texture, 0, nullptr, 0, nullptr);
    ASSERT_TRUE(first);
    // A second lock is refused while the first pointer is alive.
    EXPECT_FALSE(backend_->LockTextureRect(texture, 0, nullptr, 0, nullptr));
    std::shared_ptr<void> copy = first;
    first.reset();
    // The copy still holds the lock after first is reset; only dropping the last copy frees it.
    EXPECT_FALSE(backend_->LockTextureRect(texture, 0, nullptr, 0, nullptr));
    copy.reset();
    EXPECT_TRUE(backend_->LockTextureRect(texture, 0, nullptr, 0, nullptr));
}

TEST_F(BackendTest, HandleCopiesShareOneCellAndReleaseEmptiesItForAll)
{
    TextureHandle texture = MakeTexture(2, 2, {0, 0, 0, 0});
    // Copies share one cell, so Release on the original empties the copy as well.
    const TextureHandle copy = texture;
    EXPECT_TRUE(copy);
    texture.Release();
    EXPECT_FALSE(copy);
    // GetTextureDesc of an empty handle reports width -1.
    EXPECT_EQ(backend_->GetTextureDesc(copy).width, -1);
    EXPECT_EQ(backend_->GetTextureDesc(MakeTexture(3, 5, std::vector<std::uint32_t>(15, 0))).height, 5);
}

TEST_F(BackendTest, DeviceLossPostsOneMessageAndResetFetchesTheSurfacesAgain)
{
    // Empties the thread's message queue and returns how many device-lost messages it held.
    const auto countQueued = [] {
        int count = 0;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            count += message.message == CZanDX_GXCommon::kDeviceLostMessage;
        }
        return count;
    };
    // Drains earlier messages so they are not counted below.
    countQueued();
    Host::D3D9TestHooks::ForceDeviceLoss(device_, 0);
    // Present reports the loss on both calls, but only one device-lost message is queued.
    EXPECT_EQ(backend_->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_DEVICELOST);
    MSG peeked;
    EXPECT_TRUE(PeekMessageA(&peeked, nullptr, CZanDX_GXCommon::kDeviceLostMessage,
                             CZanDX_GXCommon::kDeviceLostMessage, PM_NOREMOVE));
    EXPECT_EQ(backend_->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_DEVICELOST);
    EXPECT_EQ(countQueued(), 1);

    ::testing::internal::CaptureStdout();
    // After NotifyLost, Present fails with E_FAIL, while the device keeps its screen-sized target
    // and still waits for a reset.
    graphics_->NotifyLost();
    EXPECT_EQ(backend_->Present(nullptr, nullptr, nullptr, nullptr, 0), E_FAIL);
    EXPECT_EQ(backend_->GetBackBufferDesc().width, kWidth);  // the device still has its target
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    auto* platformDevice = dynamic_cast<GX4::D3D9Device*>(graphics_->GetDevice()->get());
    ASSERT_NE(platformDevice, nullptr);
    EXPECT_TRUE(platformDevice->Reset());
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The log must start with "Device Lost\n" and end with "Device Reset\n" (13 characters).
    // Finding that text only at size − 13 shows it appears once.
    EXPECT_EQ(output.rfind("Device Lost\n", 0), 0u) << output;
    EXPECT_EQ(output.substr(output.size() - 13), "Device Reset\n") << output;
    EXPECT_EQ(output.find("Device Reset"), output.size() - 13) << output;
    EXPECT_EQ(backend_->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    // Drains the messages left over, so they do not reach later tests.
    countQueued();
}

// The reset handlers replace the default surfaces on another thread while the game thread waits
// for it, as a mode change runs them on the window's thread; the game thread then binds them
// again and never sees a released surface.
TEST_F(BackendTest, DefaultSurfacesSurviveResetHandlersOnAnotherThread)
{
    ::testing::internal::CaptureStdout();
    // Runs 200 rounds. join() makes the handlers finish before the game thread binds the default
    // surfaces again.
    for (int round = 0; round < 200; ++round) {
        std::thread resetting([&] {
            graphics_->NotifyLost();
            graphics_->NotifyRestore();
        });
        resetting.join();
        backend_->SetRenderTarget(TextureHandle(), 0);
        EXPECT_EQ(backend_->GetBackBufferDesc().width, kWidth);
    }
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.substr(output.size() - 13), "Device Reset\n");
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // The bound target must be the device's current back buffer. GetBackBuffer added a reference,
    // released below.
    EXPECT_EQ(CurrentTarget(), backBuffer);
    backBuffer->Release();
}

TEST_F(BackendTest, PixelShaderFromAssemblyColoursWhatIsDrawn)
{
    // The ps_2_0 shader writes the constant c0, defined as opaque green. A ps_3_0 shader reading
    // c0 is accepted; one reading r0, which nothing writes, is refused, and so is a null source.
    const ComHandle shader = backend_->CreatePixelShader("ps_2_0\n def c0, 0, 1, 0, 1\n mov oC0, c0\n");
    ASSERT_TRUE(shader);
    EXPECT_TRUE(backend_->CreatePixelShader("ps_3_0\n mov oC0, c0\n"));
    EXPECT_FALSE(backend_->CreatePixelShader("ps_3_0\n mov oC0, r0\n"));
    EXPECT_FALSE(backend_->CreatePixelShader(nullptr));
    backend_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    backend_->SetTexture(TextureHandle(), 0);
    EXPECT_EQ(backend_->SetPixelShader(shader), D3D_OK);
    // With the shader set, the red fill comes out green. Clearing it with an empty handle lets the
    // second fill stay red.
    backend_->FillRect(0.0f, 0.0f, 8.0f, 8.0f, 0xFFFF0000u);
    EXPECT_EQ(backend_->SetPixelShader(ComHandle()), D3D_OK);
    backend_->FillRect(8.0f, 0.0f, 16.0f, 8.0f, 0xFFFF0000u);
    const Host::RgbaImage image = ReadBack();
    EXPECT_EQ(image.At(4, 4), 0xFF00FF00u);
    EXPECT_EQ(image.At(12, 4), 0xFFFF0000u);
}

}  // namespace
}  // namespace Zan::Testing
