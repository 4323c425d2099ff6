/*
 * Tests the image loader on loose files written to a scratch folder. LoadImage recognizes packed
 * (gxbm), BMP and PNG files. A 24-bit packed image keeps format 24, while BMP and palette PNG come
 * out as format 32. Passing a palette keeps a PNG indexed at format 8. Broken, junk, empty,
 * missing and null paths fail with no pixels. ReadPackedImage and ReadDds are also driven through
 * a PackageFileReader, which for packed images must first have consumed the 4-byte magic.
 */
#include "platform/graphics/image/ImageLoader.h"

#include "core/files/PackageFileReader.h"

#include "ImageFixtures.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/gxbm/PackedImageWriter.h"

#include <gtest/gtest.h>
#include <png.h>

namespace {

// Loose files in a fresh folder, read without a package file system (zero key).
class ImageLoader : public ::testing::Test {
protected:
    // Writes a file and returns its path; an empty path marks a failed write and is still
    // returned, so the load that follows fails too.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = folder_.Write(name, bytes);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    }

    // A folder under the build directory, which VIREO_BINARY_DIR names.
    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/image-loader"};
};

// A 2x1 palette picture with entries (1, 2, 3) and (4, 5, 6) whose pixels are indices 1 then 0.
ImageFixtures::PngSpec PalettePng()
{
    ImageFixtures::PngSpec recipe;
    recipe.width = 2;
    recipe.height = 1;
    recipe.colorType = PNG_COLOR_TYPE_PALETTE;
    recipe.palette = {1, 2, 3, 4, 5, 6};
    recipe.rows = {{1, 0}};
    return recipe;
}

TEST_F(ImageLoader, EachFormTriedInTurn)
{
    ImageFixtures::BmpSpec bmp;
    bmp.bits = 24;
    bmp.width = 1;
    bmp.height = 1;
    bmp.rows = {{1, 2, 3}};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> file;
        int format;
        std::int32_t width;
    };
    const Case cases[] = {
        {"a.gxbm", Fixture::WritePackedImage(24, 2, 2, 2, std::vector<std::uint8_t>(16, 1)), 24, 2},
        {"b.bmp", ImageFixtures::WriteBmp(bmp), 32, 1},
        {"c.png", ImageFixtures::WritePng(PalettePng()), 32, 2},
    };
    for (const auto& c : cases) {
        const auto path = Write(c.name, c.file);
        GX4::Image image;
        ASSERT_TRUE(GX4::LoadImage(image, path.c_str(), nullptr, nullptr)) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_FALSE(image.pixels.empty()) << c.name;
    }
}

TEST_F(ImageLoader, PaletteArgumentKeepsPngIndexed)
{
    const auto path = Write("p.png", ImageFixtures::WritePng(PalettePng()));
    GX4::Image image;
    GX4::Palette palette;
    ASSERT_TRUE(GX4::LoadImage(image, path.c_str(), &palette, nullptr));
    EXPECT_EQ(image.format, 8);
    ASSERT_TRUE(GX4::LoadPalette(path.c_str(), nullptr, palette));
    // Entry 1 is (4, 5, 6), stored as alpha 0xFF in the top byte followed by red, green and blue.
    EXPECT_EQ(palette.entries32[1], 0xFF040506u);
}

TEST_F(ImageLoader, BadOrMissingFilesFail)
{
    auto brokenPacked = Fixture::WritePackedImage(32, 2, 2, 2, std::vector<std::uint8_t>(16, 1));
    // Dropping 4 bytes cuts the packed pixel stream short.
    brokenPacked.resize(brokenPacked.size() - 4);
    const auto broken = Write("broken.gxbm", brokenPacked);
    const auto junk = Write("junk.bin", {1, 2, 3, 4, 5, 6, 7, 8});
    const auto empty = Write("empty.bin", {});
    GX4::Image image;
    GX4::Palette palette;
    // missing.png is never written, so opening it fails.
    for (const auto& path : {broken, junk, empty, folder_.Path("missing.png")}) {
        EXPECT_FALSE(GX4::LoadImage(image, path.c_str(), nullptr, nullptr)) << path;
        EXPECT_TRUE(image.pixels.empty()) << path;
    }
    // Eight arbitrary bytes are not a palette file either.
    EXPECT_FALSE(GX4::LoadPalette(junk.c_str(), nullptr, palette));
    EXPECT_FALSE(GX4::LoadImage(image, nullptr, nullptr, nullptr));
}

TEST_F(ImageLoader, PackedPaletteFromFile)
{
    // entries16 holds 0x8001 and 0x8002, and entries32 holds 0xFF000001.
    const auto path = Write("p.gxpa", Fixture::WritePackedPalette(16, {0x8001, 0x8002}, {0xFF000001u}));
    GX4::Palette palette;
    ASSERT_TRUE(GX4::LoadPalette(path.c_str(), nullptr, palette));
    EXPECT_EQ(palette.entries16[1], 0x8002);
    EXPECT_EQ(palette.entries32[0], 0xFF000001u);
}

TEST_F(ImageLoader, PackedImageFromAReaderPastTheMagic)
{
    const std::vector<std::uint8_t> pixels(2 * 2 * 2, 0x5A);
    auto file = Fixture::WritePackedImage(16, 2, 2, 2, pixels);
    const auto good = Write("good.gxbm", file);
    // Byte 18 is the low byte of the packed-length field; 0xFF makes it claim more bytes than the
    // file holds.
    file[18] = 0xFF;  // packed size far past the member's end
    const auto bad = Write("bad.gxbm", file);
    for (const auto& [path, expected] : {std::pair{good, true}, std::pair{bad, false}}) {
        GX4::PackageFileReader reader;
        ASSERT_TRUE(reader.OpenFromPackage(path.c_str(), nullptr));
        char magic[4];
        // ReadPackedImage expects the reader to be positioned after the 4-byte magic.
        ASSERT_TRUE(reader.Read(magic, 4));
        GX4::Image image;
        EXPECT_EQ(GX4::ReadPackedImage(reader, image), expected) << path;
        // A refused file leaves no pixels rather than partial ones.
        EXPECT_EQ(image.pixels, expected ? pixels : std::vector<std::uint8_t>{}) << path;
    }
}

TEST_F(ImageLoader, DdsReadThroughTheReader)
{
    ImageFixtures::DdsSpec recipe;
    recipe.width = 4;
    recipe.height = 4;
    // A 4x4 DXT5 picture is one 16-byte block.
    recipe.dataBytes = 16;
    recipe.fourCC = "DXT5";
    const auto path = Write("t.dds", ImageFixtures::WriteDds(recipe));
    GX4::PackageFileReader reader;
    ASSERT_TRUE(reader.OpenFromPackage(path.c_str(), nullptr));
    std::vector<std::uint8_t> bytes;
    GX4::DdsDescription description;
    ASSERT_TRUE(GX4::ReadDds(reader, bytes, description));
    // The bytes returned hold the whole file: the 128-byte header plus the 16-byte level.
    EXPECT_EQ(bytes.size(), 144u);
    ASSERT_EQ(description.levels.size(), 1u);
    EXPECT_EQ(description.levels[0].bytes, 16u);
}

}  // namespace
