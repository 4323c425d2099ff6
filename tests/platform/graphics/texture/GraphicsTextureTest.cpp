/*
 * Tests for texture creation on the graphics object: loading from files and the package file
 * system, uploading an Image, and making render textures. BMP fixtures are written into a scratch
 * folder and loaded. The reported sizes and the level-0 surface description are then checked. One
 * test builds graphics on a device whose caps require power-of-two sizes; another resets the
 * device and checks that a render texture is recreated.
 */
#include <gtest/gtest.h>

#include "core/files/PackageFileSystem.h"
#include "host/d3d9/D3D9TestHooks.h"
#include "platform/graphics/D3D9Device.h"
#include "platform/graphics/ID3D9Resource.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/image/Image.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace GX4 {
namespace {

// Level 0 description; all zeros when the handle holds no texture.
D3DSURFACE_DESC LevelDesc(const TextureHandle& handle)
{
    D3DSURFACE_DESC desc{};
    if (handle.resource->Get())
        handle.resource->Get()->GetLevelDesc(0, &desc);
    return desc;
}

std::vector<std::uint8_t> GreenBmp(std::int32_t width, std::int32_t height)
{
    ImageFixtures::BmpSpec recipe;
    recipe.width = width;
    recipe.height = height;
    std::vector<std::uint8_t> row;
    for (std::int32_t x = 0; x < width; ++x)
        row.insert(row.end(), {0x00, 0xFF, 0x00});
    recipe.rows.assign(static_cast<std::size_t>(height), row);
    return ImageFixtures::WriteBmp(recipe);
}

class GraphicsTextureTest : public Testing::GraphicsFixture {
protected:
    void TearDown() override
    {
        // Clears the global package file system before base teardown, because one test installs a
        // local object that no longer exists afterwards.
        SetPackageFileSystem(nullptr);
        Testing::GraphicsFixture::TearDown();
    }

    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/graphics-texture"};
};

TEST_F(GraphicsTextureTest, TexturesCarryTheGraphicsObject)
{
    folder_.Write("plain.bmp", GreenBmp(2, 2));
    TextureHandle handle = graphics_->LoadTexture(folder_.Path("plain.bmp").c_str(), nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
    ASSERT_NE(handle.resource->Get(), nullptr);
    EXPECT_EQ(handle.graphics, graphics_);
    Image image;
    image.format = 32;
    image.width = image.height = image.stride = 1;
    image.pixels = {1, 2, 3, 4};
    std::uint32_t width = 0;
    // A 1 x 1, 32-bit image: four bytes, stride counted in pixels.
    TextureHandle fromImage = graphics_->CreateTextureFromImage(image, nullptr, &width, nullptr);
    ASSERT_NE(fromImage.resource->Get(), nullptr);
    EXPECT_EQ(fromImage.graphics, graphics_);
    EXPECT_EQ(width, 1u);
    // An 8-bit image without a palette cannot be uploaded.
    image.format = 8;
    EXPECT_EQ(graphics_->CreateTextureFromImage(image, nullptr, nullptr, nullptr).resource->Get(), nullptr);
}

TEST_F(GraphicsTextureTest, AResourceDirectoryIsReadFromTheDiskWithTheImageSizeOfTheTexture)
{
    const std::string path = folder_.Write("override.bmp", GreenBmp(3, 5));
    PackageFileSystem packageFileSystem;
    packageFileSystem.AddResourceDirectory(folder_.Path("").c_str());
    SetPackageFileSystem(&packageFileSystem);

    std::uint32_t size[4] = {};
    const Palette palette;
    TextureHandle handle = graphics_->LoadTexture(path.c_str(), &palette, &size[0], &size[1], &size[2], &size[3]);
    ASSERT_NE(handle.resource->Get(), nullptr);
    EXPECT_EQ(handle.graphics, graphics_);
    // The first two outputs are the texture's width and height, and the last two are the image's.
    // They match at 3 x 5 because no enlargement is needed.
    EXPECT_EQ(size[0], 3u);
    EXPECT_EQ(size[1], 5u);
    EXPECT_EQ(size[2], 3u);
    EXPECT_EQ(size[3], 5u);
    // Read as stored: the disk path is not the package loaders' way, and it is not cached.
    EXPECT_NE(graphics_->LoadTexture(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr).resource,
              handle.resource);
    // LoadTextureEx always asks the package file system, which holds no such member.
    EXPECT_EQ(graphics_->LoadTextureEx(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr).resource->Get(),
              nullptr);
}

TEST_F(GraphicsTextureTest, ADeviceThatWantsPowersOfTwoEnlargesPackageTexturesOnly)
{
    // A graphics object on a device made while the caps ask for power-of-two sizes.
    graphics_->Release();
    // Clears any earlier override first, so CurrentCaps returns the default caps before the POW2
    // flag is added.
    Host::D3D9TestHooks::SetCaps(std::nullopt);
    D3DCAPS9 caps = Host::D3D9TestHooks::CurrentCaps();
    caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    Host::D3D9TestHooks::SetCaps(caps);
    graphics_ = CreateGraphics();
    const bool created = graphics_->Create(Window(), kWidth, kHeight, false);
    // Restored right after Create, so only this device sees the changed caps.
    Host::D3D9TestHooks::SetCaps(std::nullopt);
    ASSERT_TRUE(created);

    const std::string path = folder_.Write("odd.bmp", GreenBmp(100, 30));
    std::uint32_t size[4] = {};
    TextureHandle handle = graphics_->LoadTexture(path.c_str(), nullptr, &size[0], &size[1], &size[2], &size[3]);
    ASSERT_NE(handle.resource->Get(), nullptr);
    // 100 x 30 rounds up to 128 x 32, while the image size outputs keep 100 x 30.
    EXPECT_EQ(size[0], 128u);
    EXPECT_EQ(size[1], 32u);
    EXPECT_EQ(size[2], 100u);
    EXPECT_EQ(size[3], 30u);
    EXPECT_EQ(LevelDesc(handle).Width, 128u);
    // Render textures are rounded up too: a height of 30 gives 32.
    EXPECT_EQ(LevelDesc(graphics_->CreateRenderTexture(100, 30, D3DFMT_A8R8G8B8)).Height, 32u);
    // A disk file keeps its own size.
    std::uint32_t width = 0;
    EXPECT_EQ(LevelDesc((*graphics_->GetResource())->LoadTextureFromFile(path.c_str(), &width, nullptr)).Width, 100u);
}

TEST_F(GraphicsTextureTest, ARenderTextureIsNewAndEmptyAfterAForcedReset)
{
    TextureHandle target = graphics_->CreateRenderTexture(20, 12, D3DFMT_A8R8G8B8);
    ASSERT_NE(target.resource->Get(), nullptr);
    Context().SetRenderTexture(0, target);
    Context().Clear(0xFFFF0000u);
    // Drawing goes back to the default target before the texture is read back.
    Context().SetRenderTarget(0, *Context().GetDefaultRenderTarget());
    EXPECT_EQ(ReadBack(target).At(19, 11), 0xFFFF0000u);

    auto* device = static_cast<D3D9Device*>(graphics_->GetDevice()->get());
    // After the reset, the same handle must hold a texture with the same size, format and
    // render-target usage. Its contents are no longer red and have zero RGB.
    ASSERT_TRUE(device->Reset());

    ASSERT_NE(target.resource->Get(), nullptr);
    const D3DSURFACE_DESC desc = LevelDesc(target);
    EXPECT_EQ(desc.Width, 20u);
    EXPECT_EQ(desc.Height, 12u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    const Host::RgbaImage after = ReadBack(target);
    EXPECT_NE(after.At(19, 11), 0xFFFF0000u);
    EXPECT_EQ(after.At(19, 11) & 0x00FFFFFFu, 0u);
}

}  // namespace
}  // namespace GX4
