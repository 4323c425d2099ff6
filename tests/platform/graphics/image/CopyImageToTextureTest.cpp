/*
 * Tests that CopyImageToTexture copies an image's pixel rectangle into a texture level buffer. It
 * copies whole rows when the level pitch equals the image row length, and otherwise copies the
 * sub-rectangle at left/top row by row. It looks up 8-bit indices in the 16- or 32-bit palette
 * table that palette.format selects. It refuses, writing nothing, rectangles outside the image,
 * empty pixels, a level too small and format 12. MakeImage fills the pixels with counting bytes,
 * so each compared byte shows which source position it came from.
 */
#include "platform/graphics/image/CopyImageToTexture.h"

#include "core/files/ByteCursor.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Builds a fully packed image (width equals stride) whose bytes run 1, 2, 3 and so on, wrapping
// after 255; the buffer holds BytesPerPixel(format) * stride * height bytes.
GX4::Image MakeImage(int format, int stride, int height)
{
    GX4::Image image;
    image.format = static_cast<std::uint8_t>(format);
    image.stride = stride;
    image.width = stride;
    image.height = height;
    image.pixels.resize(GX4::BytesPerPixel(format) * stride * height);
    std::iota(image.pixels.begin(), image.pixels.end(), std::uint8_t{1});
    return image;
}

TEST(CopyImageToTexture, BlockCopyIncludesSpareColumns)
{
    // 4 pixels of 4 bytes make 16-byte rows, 48 bytes in all; the level pitch of 16 equals that
    // row length, so even the column past width 3 lands in the level.
    auto image = MakeImage(32, 4, 3);
    image.width = 3;  // narrowed, yet the pitch matches the stride
    std::vector<std::uint8_t> level(16 * 3, 0);
    ASSERT_TRUE(GX4::CopyImageToTexture(32, level.data(), image, 16, nullptr, level.size()));
    EXPECT_EQ(level, image.pixels);
}

TEST(CopyImageToTexture, SubRectangleRowByRow)
{
    // 16-bit pixels are 2 bytes each, so each image row is 8 bytes and the 2x2 rectangle at (1, 2)
    // is 4 bytes per row.
    auto image = MakeImage(16, 4, 4);
    image.left = 1;
    image.top = 2;
    image.width = 2;
    image.height = 2;
    // The level pitch is 32, so level row 1 starts at byte 32 and only bytes 0..3 of each level
    // row receive pixels.
    std::vector<std::uint8_t> level(32 * 2, 0);
    ASSERT_TRUE(GX4::CopyImageToTexture(16, level.data(), image, 32, nullptr, level.size()));
    // Row 2 starts at byte 16 of the buffer, pixel 1 at +2.
    EXPECT_EQ(level[0], image.pixels[2 * 8 + 2]);
    // Byte 3 is the second byte of the rectangle's second pixel: image column 2, at 2 * 2 + 1 = 5
    // within row 2.
    EXPECT_EQ(level[3], image.pixels[2 * 8 + 5]);
    // Level row 1 holds image row 3, starting again at pixel 1.
    EXPECT_EQ(level[32], image.pixels[3 * 8 + 2]);
    // Byte 4 lies past the two copied pixels and keeps its zero.
    EXPECT_EQ(level[4], 0);
}

TEST(CopyImageToTexture, IndexedThroughEitherTable)
{
    // Eight-bit pixels holding indices 1 and 2, one row of two.
    GX4::Image image = MakeImage(8, 2, 1);  // indices 1, 2
    GX4::Palette palette;
    palette.entries16[1] = 0x1234;
    palette.entries16[2] = 0x8765;
    palette.entries32[1] = 0x11223344u;
    palette.entries32[2] = 0x55667788u;
    // Format 16 picks entries16, so each index becomes 2 bytes and index 2 lands at bytes 2..3.
    palette.format = 16;
    std::vector<std::uint8_t> level16(4, 0);
    ASSERT_TRUE(GX4::CopyImageToTexture(8, level16.data(), image, 5, &palette, level16.size()));
    EXPECT_EQ(GX4::LoadU16(level16.data() + 2), 0x8765);
    // Format 32 picks entries32 instead, 4 bytes per pixel.
    palette.format = 32;
    std::vector<std::uint8_t> level32(8, 0);
    ASSERT_TRUE(GX4::CopyImageToTexture(8, level32.data(), image, 8, &palette, level32.size()));
    EXPECT_EQ(GX4::LoadU32(level32.data()), 0x11223344u);
    // Indexed pixels with no palette are refused.
    EXPECT_FALSE(GX4::CopyImageToTexture(8, level32.data(), image, 8, nullptr, level32.size()));
}

TEST(CopyImageToTexture, RectangleOutsideTheImageOrLevelCopiesNothing)
{
    // A 4x2 32-bit image: 16-byte rows, 32 bytes; the level is filled with 0xEE so any write would
    // show.
    auto image = MakeImage(32, 4, 2);
    std::vector<std::uint8_t> level(64, 0xEE);
    auto tooWide = image;
    // Left 2 plus width 4 reaches column 6, past stride 4.
    tooWide.left = 2;
    auto tooTall = image;
    // Top 1 plus height 2 reaches row 3, past height 2.
    tooTall.top = 1;
    auto noPixels = image;
    noPixels.pixels.clear();
    EXPECT_FALSE(GX4::CopyImageToTexture(32, level.data(), tooWide, 16, nullptr, level.size()));
    EXPECT_FALSE(GX4::CopyImageToTexture(32, level.data(), tooTall, 16, nullptr, level.size()));
    EXPECT_FALSE(GX4::CopyImageToTexture(32, level.data(), noPixels, 16, nullptr, level.size()));
    // Two 16-byte rows need 32 level bytes; 20 are offered.
    EXPECT_FALSE(GX4::CopyImageToTexture(32, level.data(), image, 16, nullptr, 20));
    EXPECT_FALSE(GX4::CopyImageToTexture(12, level.data(), image, 16, nullptr, level.size()));
    EXPECT_EQ(level, std::vector<std::uint8_t>(64, 0xEE));
}

}  // namespace
