/*
 * Tests DecodeBmp and DecodeBmpPalette on BMP files that ImageFixtures::WriteBmp builds in memory
 * from BmpSpec recipes. The format set on the Image before decoding asks for an output depth. Left
 * as constructed, 8-bit files come out at 16 bits and 24-bit files at 32. The cases cover colour
 * keying (palette index 0, pure green at 32 bits, black at 16), stored alpha, bit-field masks,
 * info headers of several sizes and files the decoder must refuse.
 */
#include "platform/graphics/image/BmpDecoder.h"

#include "ImageFixtures.h"
#include "core/files/ByteCursor.h"

#include <gtest/gtest.h>

namespace {

using ImageFixtures::BmpSpec;

// Entry i holds blue i, green 2i and red 255 − i: index 0 is pure red, index 1 is (254, 2, 1) and
// index 5 is (250, 10, 5) as red, green, blue.
std::vector<std::uint8_t> ColorTable(std::size_t entries)
{
    std::vector<std::uint8_t> table;
    for (std::size_t i = 0; i < entries; ++i) {
        // blue, green, red, reserved
        table.insert(table.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                                   static_cast<std::uint8_t>(255 - i), 0});
    }
    return table;
}

BmpSpec EightBit()
{
    BmpSpec recipe;
    recipe.bits = 8;
    recipe.width = 3;
    recipe.height = 2;
    recipe.colorTable = ColorTable(256);
    // With the bottom row first, indices 3, 4, 5 form image row 0 and indices 0, 1, 2 form image
    // row 1.
    recipe.rows = {{0, 1, 2}, {3, 4, 5}};  // bottom row first
    return recipe;
}

// Decodes the whole byte vector; a non-null palette keeps 8-bit pixels as indices.
bool Decode(const std::vector<std::uint8_t>& file, GX4::Image& image, const GX4::Palette* palette = nullptr)
{
    GX4::ByteCursor in(file.data(), file.size());
    return GX4::DecodeBmp(in, image, palette);
}

using ImageFixtures::Pixel16;
using ImageFixtures::Pixel32;

TEST(BmpDecoder, EightBitWithoutPaletteGives16BitWithIndexZeroTransparent)
{
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(EightBit()), image));
    EXPECT_EQ(image.format, 16);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.stride, 4);
    // File row 0 is image row height - 1.
    EXPECT_EQ(Pixel16(image, 0, 1), GX4::ToA1R5G5B5(255, 0, 0) & 0x7FFF);
    // Index 0 above keeps its red but loses the alpha bit; other indices, such as 1 here and 5
    // below, are opaque.
    EXPECT_EQ(Pixel16(image, 1, 1), GX4::ToA1R5G5B5(254, 2, 1));
    EXPECT_EQ(Pixel16(image, 2, 0), GX4::ToA1R5G5B5(250, 10, 5));
    EXPECT_TRUE(Pixel16(image, 2, 0) & 0x8000);
}

TEST(BmpDecoder, EightBitWithPaletteKeepsIndices)
{
    GX4::Image image;
    GX4::Palette palette;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(EightBit()), image, &palette));
    EXPECT_EQ(image.format, 8);
    // The image's first row is the file's last row, indices 3, 4 and 5.
    EXPECT_EQ((std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.begin() + 3)),
              (std::vector<std::uint8_t>{3, 4, 5}));
    EXPECT_EQ(image.pixels[4], 0);
}

TEST(BmpDecoder, EightBitRequested32GoesThroughThe32BitTable)
{
    GX4::Image image;
    image.format = 32;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(EightBit()), image));
    EXPECT_EQ(image.format, 32);
    // At 32 bits index 0 is red with alpha 0, and index 1 is opaque 0xFFFE0201.
    EXPECT_EQ(Pixel32(image, 0, 1), 0x00FF0000u);
    EXPECT_EQ(Pixel32(image, 1, 1), 0xFFFE0201u);
}

TEST(BmpDecoder, TwentyFourBitKeysPureGreen)
{
    BmpSpec recipe;
    recipe.bits = 24;
    recipe.width = 2;
    recipe.height = 2;
    // Rows are stored as blue, green, red bytes, bottom row first: (0, 255, 0) is pure green, and
    // (10, 20, 30) becomes red 0x1E, green 0x14, blue 0x0A.
    recipe.rows = {{0, 255, 0, 10, 20, 30}, {0, 0, 0, 255, 255, 255}};
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(recipe), image));
    EXPECT_EQ(image.format, 32);
    // Pure green becomes fully transparent black, while black itself stays opaque at 32 bits.
    EXPECT_EQ(Pixel32(image, 0, 1), 0x00000000u);
    EXPECT_EQ(Pixel32(image, 1, 1), 0xFF1E140Au);
    EXPECT_EQ(Pixel32(image, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0xFFFFFFFFu);
}

TEST(BmpDecoder, TwentyFourBitRequested16KeysBlack)
{
    BmpSpec recipe;
    recipe.bits = 24;
    recipe.width = 2;
    recipe.height = 1;
    // Black, then blue 8, green 16, red 248.
    recipe.rows = {{0, 0, 0, 8, 16, 248}};
    GX4::Image image;
    image.format = 16;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(recipe), image));
    EXPECT_EQ(image.format, 16);
    // At 16 bits black is the key and becomes 0.
    EXPECT_EQ(Pixel16(image, 0, 0), 0x0000);
    EXPECT_EQ(Pixel16(image, 1, 0), GX4::ToA1R5G5B5(248, 16, 8));
}

TEST(BmpDecoder, ThirtyTwoBitKeepsStoredAlpha)
{
    BmpSpec recipe;
    recipe.bits = 32;
    recipe.width = 1;
    recipe.height = 1;
    // Blue 1, green 2, red 3 and alpha 0x40 give 0x40030201.
    recipe.rows = {{1, 2, 3, 0x40}};
    GX4::Image image;
    ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(recipe), image));
    EXPECT_EQ(image.format, 32);
    EXPECT_EQ(Pixel32(image, 0, 0), 0x40030201u);
}

TEST(BmpDecoder, BitFieldsPlaceChannels)
{
    struct Case {
        std::vector<std::uint32_t> masks;
        std::uint32_t source;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // R8G8B8A8 stored as red in the top byte, alpha in the lowest.
        {{0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}, 0x11223344u, 0x44112233u},
        // Alpha mask 0: no alpha, opaque whatever the unused byte holds.
        {{0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}, 0xAB123456u, 0xFF123456u},
        {{0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}, 0x00123456u, 0xFF123456u},
    };
    // Each mask picks its channel out of the 32-bit pixel. For 0x11223344 with red in the top
    // byte, red 0x11, green 0x22, blue 0x33 and alpha 0x44 give 0x44112233.
    for (const auto& c : cases) {
        BmpSpec recipe;
        recipe.bits = 32;
        recipe.width = 1;
        recipe.height = 1;
        // Compression 3 marks bit fields, so the masks are written into the file.
        recipe.compression = 3;
        recipe.masks = c.masks;
        // The source is stored as little-endian bytes, so the decoder reads back the same 32-bit
        // value.
        recipe.rows = {{static_cast<std::uint8_t>(c.source), static_cast<std::uint8_t>(c.source >> 8),
                      static_cast<std::uint8_t>(c.source >> 16), static_cast<std::uint8_t>(c.source >> 24)}};
        GX4::Image image;
        ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(recipe), image));
        EXPECT_EQ(Pixel32(image, 0, 0), c.expected) << std::hex << c.source;
    }
}

// The colour table follows the info header, whatever its size (not at a fixed byte 54).
TEST(BmpDecoder, ColourTableFollowsAHeaderOfAnySize)
{
    // 40 bytes is the basic info header; the others are larger header variants, and the colour
    // table must still be found right after each of them.
    for (std::uint32_t headerBytes : {40u, 52u, 56u, 64u, 108u, 124u}) {
        BmpSpec recipe = EightBit();
        recipe.headerBytes = headerBytes;
        const auto file = ImageFixtures::WriteBmp(recipe);
        GX4::Image image;
        image.format = 32;
        ASSERT_TRUE(Decode(file, image)) << headerBytes;
        EXPECT_EQ(Pixel32(image, 1, 1), 0xFFFE0201u) << headerBytes;  // bottom row, index 1
        EXPECT_EQ(Pixel32(image, 2, 0), 0xFFFA0A05u) << headerBytes;  // top row, index 5
        GX4::ByteCursor in(file.data(), file.size());
        GX4::Palette palette;
        // The palette decoder must find the table at the same place.
        ASSERT_TRUE(GX4::DecodeBmpPalette(palette, in)) << headerBytes;
        EXPECT_EQ(palette.entries32[5], 0xFFFA0A05u) << headerBytes;
    }
}

// Bit fields with only red, green and blue masks: the alpha is not taken from the pixel bytes
// that follow them, and the picture is opaque. Four masks keep their alpha.
TEST(BmpDecoder, BitFieldsTakeAnAlphaMaskOnlyWhereTheFileHasOne)
{
    struct Case {
        std::uint32_t headerBytes;
        std::size_t maskCount;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{40, 3, 0xFF123456u}, Case{52, 3, 0xFF123456u}, Case{40, 4, 0x40123456u},
                          Case{56, 4, 0x40123456u}, Case{108, 4, 0x40123456u}, Case{124, 4, 0x40123456u}}) {
        BmpSpec recipe;
        recipe.headerBytes = c.headerBytes;
        recipe.maskCount = c.maskCount;
        recipe.bits = 32;
        recipe.width = 2;
        recipe.height = 1;
        recipe.compression = 3;
        // All four masks are set here, but only maskCount of them are written into the file.
        recipe.masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
        // The first pixel's bytes stand where a fourth mask would: all bits set.
        recipe.rows = {{0xFF, 0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0x40}};
        GX4::Image image;
        ASSERT_TRUE(Decode(ImageFixtures::WriteBmp(recipe), image)) << c.headerBytes;
        // Bytes 0x56, 0x34, 0x12, 0x40 form 0x40123456. With three masks the alpha byte is ignored
        // and the pixel is opaque 0xFF123456; with four masks the 0x40 alpha stays.
        EXPECT_EQ(Pixel32(image, 1, 0), c.expected) << c.headerBytes << " bytes, " << c.maskCount << " masks";
        // The first pixel is all ones, so it reads as opaque white in every case.
        EXPECT_EQ(Pixel32(image, 0, 0), 0xFFFFFFFFu) << c.headerBytes;
    }
}

TEST(BmpDecoder, BadFilesFail)
{
    const auto good = ImageFixtures::WriteBmp(EightBit());
    // Copies the good file and writes a 32-bit value at the given byte offset.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        auto file = good;
        GX4::StoreU32(file.data() + at, value);
        return file;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    auto truncated = good;
    // Drops the last five bytes, cutting into the pixel rows.
    truncated.resize(truncated.size() - 5);
    auto noSignature = good;
    noSignature[0] = 'X';
    auto fourBit = good;
    // Byte 28 is the low byte of the bit count, so this file claims 4 bits per pixel.
    fourBit[28] = 4;
    // Offsets follow the BMP header layout: 10 is the pixel data offset, 18 the width, 22 the
    // height (negative means top-down rows) and 30 the compression (1 is run-length).
    const Case cases[] = {
        {"signature", noSignature},
        {"truncated rows", truncated},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
        {"pixel offset past end", patched(10, 0xFFFFFF00u)},
        {"huge width", patched(18, 0x7FFFFFFFu)},
        {"top-down", patched(22, static_cast<std::uint32_t>(-2))},
        {"run-length", patched(30, 1)},
        {"four bits", fourBit},
    };
    for (const auto& c : cases) {
        GX4::Image image;
        EXPECT_FALSE(Decode(c.file, image)) << c.name;
    }
}

TEST(BmpPalette, MakesEntryZeroTransparent)
{
    const auto file = ImageFixtures::WriteBmp(EightBit());
    GX4::ByteCursor in(file.data(), file.size());
    GX4::Palette palette;
    ASSERT_TRUE(GX4::DecodeBmpPalette(palette, in));
    // Palette entry 0 is transparent in both tables: the 16-bit entry lacks its alpha bit and the
    // 32-bit entry has alpha 0.
    EXPECT_EQ(palette.entries16[0], GX4::ToA1R5G5B5(255, 0, 0) & 0x7FFF);
    EXPECT_EQ(palette.entries32[0], 0x00FF0000u);
    EXPECT_EQ(palette.entries32[1], 0xFFFE0201u);
}

TEST(BmpPalette, RefusesOtherBitCounts)
{
    BmpSpec recipe;
    recipe.bits = 24;
    recipe.width = 1;
    recipe.height = 1;
    recipe.rows = {{1, 2, 3}};
    const auto file = ImageFixtures::WriteBmp(recipe);
    GX4::ByteCursor in(file.data(), file.size());
    GX4::Palette palette;
    // A 24-bit file carries no colour table, so there is no palette to decode.
    EXPECT_FALSE(GX4::DecodeBmpPalette(palette, in));
}

}  // namespace
