/*
 * Tests for the PNG decoder and the palette reader, run on files that ImageFixtures::WritePng
 * builds from a PngSpec recipe. Each file is read through a ByteCursor. The image's format, stride
 * and packed pixels are then compared with values worked out by hand from the recipe. Palette
 * images expand to 32-bit colour with alpha taken from tRNS, unless the caller passes a palette or
 * presets format 8; then the raw indices are kept. The refused forms must return false and leave
 * no pixels behind.
 */
#include "platform/graphics/image/PngDecoder.h"

#include "ImageFixtures.h"
#include "core/files/ByteCursor.h"

#include <gtest/gtest.h>
#include <png.h>

namespace {

using ImageFixtures::PngSpec;

// A 3 x 2 palette image with three RGB entries, (10,20,30), (40,50,60) and (70,80,90). Only the
// first two entries get tRNS alpha. Each row uses every index once, and the second row is
// reversed.
PngSpec PalettePng()
{
    PngSpec recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.colorType = PNG_COLOR_TYPE_PALETTE;
    recipe.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    recipe.paletteAlpha = {0, 128};  // shorter than the palette
    recipe.rows = {{0, 1, 2}, {2, 1, 0}};
    return recipe;
}

// Wraps the vector's bytes in a cursor, without copying them. With the default null palette the
// tests expect palette images to be expanded to 32 bits.
bool Decode(const std::vector<std::uint8_t>& file, GX4::Image& image, const GX4::Palette* palette = nullptr)
{
    GX4::ByteCursor in(file.data(), file.size());
    return GX4::DecodePng(in, image, palette);
}

using ImageFixtures::Pixel32;

TEST(PngDecoder, PaletteExpandsWithTransparency)
{
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WritePng(PalettePng()), image));
    EXPECT_EQ(image.format, 32);
    // Stride counts pixels here, not bytes: a 3-pixel row gives 3, not 12.
    EXPECT_EQ(image.stride, 3);
    // Pixel32 is read as 0xAARRGGBB. Entry 0 (10,20,30) is 0x0A,0x14,0x1E with tRNS alpha 0. Entry
    // 1 (40,50,60) is 0x28,0x32,0x3C with alpha 128 = 0x80.
    EXPECT_EQ(Pixel32(image, 0, 0), 0x000A141Eu);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x8028323Cu);
    EXPECT_EQ(Pixel32(image, 2, 0), 0xFF46505Au) << "entries past the tRNS chunk are opaque";
}

TEST(PngDecoder, PaletteStaysIndexedWithPaletteOrFormat8)
{
    // Mode 0 passes a palette and leaves format 0; mode 1 passes no palette but presets format 8.
    // Both must keep one index byte per pixel, with the rows packed one after the other.
    for (int mode = 0; mode < 2; ++mode) {
        GX4::Image image;
        GX4::Palette palette;
        image.format = mode == 0 ? 0 : 8;
        ASSERT_TRUE(Decode(ImageFixtures::WritePng(PalettePng()), image, mode == 0 ? &palette : nullptr));
        EXPECT_EQ(image.format, 8);
        EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{0, 1, 2, 2, 1, 0}));
    }
}

TEST(PngDecoder, RgbWithKeyColour)
{
    PngSpec recipe;
    recipe.width = 2;
    recipe.height = 1;
    recipe.colorType = PNG_COLOR_TYPE_RGB;
    // A tRNS key colour of (1,2,3). The first pixel matches it exactly and becomes fully
    // transparent; the second keeps alpha 0xFF.
    recipe.hasKey = true;
    recipe.keyRed = 1;
    recipe.keyGreen = 2;
    recipe.keyBlue = 3;
    recipe.rows = {{1, 2, 3, 4, 5, 6}};
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WritePng(recipe), image));
    EXPECT_EQ(image.format, 32);
    EXPECT_EQ(Pixel32(image, 0, 0), 0x00010203u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0xFF040506u);
}

TEST(PngDecoder, RgbaEightAndSixteenBit)
{
    PngSpec recipe;
    recipe.width = 1;
    recipe.height = 1;
    recipe.colorType = PNG_COLOR_TYPE_RGBA;
    recipe.rows = {{0x11, 0x22, 0x33, 0x44}};
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WritePng(recipe), image));
    EXPECT_EQ(Pixel32(image, 0, 0), 0x44112233u);

    // Each 16-bit sample is stored high byte first. Only the high byte survives, so 0x11FF gives
    // 0x11 rather than rounding up to 0x12, and 0x4401 gives alpha 0x44. The result therefore
    // equals the 8-bit case.
    recipe.bitDepth = 16;
    recipe.rows = {{0x11, 0xFF, 0x22, 0xFF, 0x33, 0x00, 0x44, 0x01}};
    GX4::Image wide;
    ASSERT_TRUE(Decode(ImageFixtures::WritePng(recipe), wide));
    EXPECT_EQ(wide.format, 32);
    EXPECT_EQ(Pixel32(wide, 0, 0), 0x44112233u);
}

TEST(PngDecoder, RefusedForms)
{
    PngSpec grey;
    grey.width = 2;
    grey.height = 2;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {{1, 2}, {3, 4}};
    PngSpec interlaced = PalettePng();
    interlaced.interlaced = true;
    PngSpec rgb16;
    rgb16.width = 1;
    rgb16.height = 1;
    rgb16.colorType = PNG_COLOR_TYPE_RGB;
    rgb16.bitDepth = 16;
    rgb16.rows = {{1, 2, 3, 4, 5, 6}};
    auto truncated = ImageFixtures::WritePng(PalettePng());
    // Cutting 20 bytes removes the 12-byte IEND chunk and the tail of the chunk before it.
    truncated.resize(truncated.size() - 20);
    auto damaged = ImageFixtures::WritePng(PalettePng());
    // Inverts one byte near the end of an otherwise valid file; decoding must fail rather than
    // return part of the image.
    damaged[damaged.size() - 30] ^= 0xFF;
    // Starts with a BMP-style header instead of the PNG signature.
    const std::vector<std::uint8_t> notPng = {'B', 'M', 0, 0, 0, 0};
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"grey", ImageFixtures::WritePng(grey)},
        {"interlaced", ImageFixtures::WritePng(interlaced)},
        {"16-bit RGB", ImageFixtures::WritePng(rgb16)},
        {"truncated", truncated},
        {"damaged", damaged},
        {"not a PNG", notPng},
        {"empty", {}},
    };
    for (const auto& [name, file] : cases) {
        GX4::Image image;
        EXPECT_FALSE(Decode(file, image)) << name;
        // A failed decode must leave the pixel vector empty, so a caller never sees a half-filled
        // image.
        EXPECT_TRUE(image.pixels.empty()) << name;
    }
}

// DecodePngPalette fills both the 32-bit and the A1R5G5B5 tables. tRNS alpha 255 keeps entry 0
// opaque and is not replaced by transparency. Alpha 0 on entry 1 clears the top bit of the 16-bit
// form (& 0x7FFF). Entry 2, past the tRNS data, stays opaque.
TEST(PngPalette, PlteAndTrnsWithoutMakingEntryZeroTransparent)
{
    auto recipe = PalettePng();
    recipe.paletteAlpha = {255, 0};
    const auto file = ImageFixtures::WritePng(recipe);
    GX4::ByteCursor in(file.data(), file.size());
    GX4::Palette palette;
    ASSERT_TRUE(GX4::DecodePngPalette(palette, in));
    EXPECT_EQ(palette.entries32[0], 0xFF0A141Eu);
    EXPECT_EQ(palette.entries16[0], GX4::ToA1R5G5B5(10, 20, 30));
    EXPECT_EQ(palette.entries32[1], 0x0028323Cu);
    EXPECT_EQ(palette.entries16[1], GX4::ToA1R5G5B5(40, 50, 60) & 0x7FFF);
    EXPECT_EQ(palette.entries32[2], 0xFF46505Au);
}

// A grey image has no PLTE, yet the call still succeeds. A preset entry shows that the table is
// left as it was.
TEST(PngPalette, GreyEightBitIsAcceptedAndChangesNothing)
{
    PngSpec grey;
    grey.width = 1;
    grey.height = 1;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {{7}};
    const auto file = ImageFixtures::WritePng(grey);
    GX4::ByteCursor in(file.data(), file.size());
    GX4::Palette palette;
    palette.entries32[0] = 0x12345678u;
    ASSERT_TRUE(GX4::DecodePngPalette(palette, in));
    EXPECT_EQ(palette.entries32[0], 0x12345678u);
}

}  // namespace
