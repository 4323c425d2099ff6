/*
 * Checks that the back buffer reads into an RgbaImage as top-down RGBA bytes, that the image
 * writes out as a PNG file, and that a depth surface cannot be read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DeviceFixture.h"

namespace Host::Testing {
namespace {

class ScreenshotTest : public DeviceFixture {};

TEST_F(ScreenshotTest, BackBufferReadsAsRgbaAndWritesAPng)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    DrawRect(0, 0, 1, 1, 0xFFFF8000u);
    RgbaImage image = ReadBack();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // Row 0 is the top: the first pixel is the drawn one, stored R, G, B, A.
    EXPECT_EQ(image.pixels[0], 0xFF);
    EXPECT_EQ(image.pixels[1], 0x80);
    EXPECT_EQ(image.pixels[2], 0x00);
    EXPECT_EQ(image.pixels[3], 0xFF);
    // At packs a pixel back into the ARGB order of the clear colour.
    EXPECT_EQ(image.At(1, 0), 0xFF102030u);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "d3d9-screenshot-test.png";
    ASSERT_TRUE(WritePng(path.string(), image));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // A PNG file starts with one byte followed by the letters PNG; the file is removed before the
    // failing write below.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::filesystem::remove(path);
    // A folder that does not exist makes WritePng return false.
    EXPECT_FALSE(WritePng("/nonexistent-folder/x.png", image));
}

TEST_F(ScreenshotTest, DepthSurfacesCannotBeRead)
{
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    RgbaImage image;
    // ReadSurface refuses the depth-stencil surface and returns false.
    EXPECT_FALSE(ReadSurface(device_, depth, image));
    depth->Release();
}

}  // namespace
}  // namespace Host::Testing
