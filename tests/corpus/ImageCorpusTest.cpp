// Pictures ImageMagick wrote, decoded by the program and compared pixel by pixel with
// ImageMagick's own decode; the forms the loaders refuse are refused without harm.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/files/PackageFileReader.h"
#include "platform/graphics/image/DdsFile.h"
#include "platform/graphics/image/Image.h"
#include "platform/graphics/image/ImageLoader.h"
#include "tests/corpus/Corpus.h"

namespace {

// The colour key the program applies when it loads a picture, so Expected can apply the same key
// to the tool's decode.
enum class Key {
    None,         // the tool's colours and alpha
    IndexZero,    // 8-bit: palette entry 0 is transparent
    PureGreen,    // 24-bit: pure green becomes transparent black
};

struct PictureCase {
    const char* name;
    Key key;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

// The tool's pixels in the program's A8R8G8B8 layout, with the program's colour keys applied.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& rgba, const GX4::Image* indices, Key key,
                                   int width, int height)
{
    std::vector<std::uint8_t> bgra(rgba.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Offsets into the tool's tightly packed RGBA bytes; the index image is addressed
            // through its own stride, because its rows can be padded.
            const std::size_t at = 4 * (static_cast<std::size_t>(y) * width + x);
            std::uint8_t r = rgba[at], g = rgba[at + 1], b = rgba[at + 2], a = rgba[at + 3];
            // In an 8-bit picture, any pixel whose palette index is 0 loses its alpha but keeps
            // its colour.
            if (key == Key::IndexZero && indices->pixels[static_cast<std::size_t>(y) * indices->stride + x] == 0)
                a = 0;
            // In a 24-bit picture, pure green becomes fully transparent black.
            if (key == Key::PureGreen && r == 0 && g == 255 && b == 0)
                r = g = b = a = 0;
            // The bytes are written as B, G, R, A, the order of the program's 32-bit image.
            bgra[at] = b;
            bgra[at + 1] = g;
            bgra[at + 2] = r;
            bgra[at + 3] = a;
        }
    }
    return bgra;
}

// The image's rows without their padding.
std::vector<std::uint8_t> Packed(const GX4::Image& image)
{
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < image.height; ++y) {
        // stride counts pixels, so a row starts y * stride * 4 bytes in, and only width * 4 of
        // those bytes are copied.
        const auto* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride * 4;
        rows.insert(rows.end(), row, row + static_cast<std::size_t>(image.width) * 4);
    }
    return rows;
}

class PictureCorpusTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureCorpusTest, DecodesAsTheToolDoes)
{
    const std::string name = GetParam().name;
    // Names starting with png load the .png file; all others load the .bmp file.
    const std::string extension = name.rfind("png", 0) == 0 ? ".png" : ".bmp";
    const std::string path = Corpus::File("images/" + name + extension).string();
    int width = 0, height = 0;
    ASSERT_TRUE(Corpus::ReadSize(Corpus::File("images/" + name + ".size"), width, height));

    GX4::Image image;
    // The loader is asked for 32-bit output, then checked to have kept that format and the tool's
    // size.
    image.format = 32;
    ASSERT_TRUE(GX4::LoadImage(image, path.c_str(), nullptr, nullptr));
    ASSERT_EQ(image.format, 32);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);

    GX4::Image indices;
    // Palette-keyed pictures are loaded a second time with a palette, which yields the 8-bit
    // indices Expected needs to find index 0.
    if (GetParam().key == Key::IndexZero) {
        GX4::Palette palette;
        ASSERT_TRUE(GX4::LoadImage(indices, path.c_str(), &palette, nullptr));
        ASSERT_EQ(indices.format, 8);
    }
    const std::vector<std::uint8_t> expected =
        Expected(Corpus::Bytes(Corpus::File("images/" + name + ".rgba")), &indices, GetParam().key, width, height);
    const std::vector<std::uint8_t> decoded = Packed(image);
    // Comparing byte by byte names the first pixel and channel that differ.
    ASSERT_EQ(decoded.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at)
        ASSERT_EQ(static_cast<int>(decoded[at]), static_cast<int>(expected[at]))
            << "pixel " << at / 4 << " byte " << at % 4 << " (B, G, R, A)";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureCorpusTest,
    ::testing::Values(PictureCase{"bmp-core-8", Key::IndexZero}, PictureCase{"bmp-core-24", Key::PureGreen},
                      PictureCase{"bmp-info-8", Key::IndexZero}, PictureCase{"bmp-info-24", Key::PureGreen},
                      PictureCase{"bmp-info-32", Key::None}, PictureCase{"bmp-v5-8", Key::IndexZero},
                      PictureCase{"bmp-v5-24", Key::PureGreen}, PictureCase{"bmp-v5-32-fields", Key::None},
                      PictureCase{"bmp-x8r8g8b8-56", Key::None}, PictureCase{"bmp-x8r8g8b8-124", Key::None},
                      PictureCase{"png-rgb", Key::None}, PictureCase{"png-rgba", Key::None},
                      PictureCase{"png-palette", Key::None}, PictureCase{"png-palette-trns", Key::None},
                      PictureCase{"png-rgba16", Key::None}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
        // gtest parameter names allow only letters, digits and underscores, so each '-' becomes
        // '_'.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

// An 8-bit picture's palette: the colour table after whatever header the file has.
TEST(PaletteCorpusTest, PalettesAreTheToolsColours)
{
    // The palette is read on its own, then every index pixel's palette entry must match the tool's
    // colour for that pixel.
    for (const char* name : {"bmp-core-8", "bmp-info-8", "bmp-v5-8", "png-palette"}) {
        const std::string extension = std::string(name).rfind("png", 0) == 0 ? ".png" : ".bmp";
        const std::string path = Corpus::File(std::string("images/") + name + extension).string();
        GX4::Palette palette;
        ASSERT_TRUE(GX4::LoadPalette(path.c_str(), nullptr, palette)) << name;
        GX4::Image indices;
        ASSERT_TRUE(GX4::LoadImage(indices, path.c_str(), &palette, nullptr)) << name;
        const std::vector<std::uint8_t> rgba = Corpus::Bytes(Corpus::File(std::string("images/") + name + ".rgba"));
        for (int y = 0; y < indices.height; ++y) {
            for (int x = 0; x < indices.width; ++x) {
                const std::size_t at = 4 * (static_cast<std::size_t>(y) * indices.width + x);
                // The mask keeps the low 24 bits, the colour, and drops the top byte, so the entry
                // compares against the tool's RGB packed as R<<16 | G<<8 | B.
                const std::uint32_t colour =
                    palette.entries32[indices.pixels[static_cast<std::size_t>(y) * indices.stride + x]] & 0xFFFFFFu;
                const std::uint32_t tool = std::uint32_t{rgba[at]} << 16 | std::uint32_t{rgba[at + 1]} << 8 | rgba[at + 2];
                ASSERT_EQ(colour, tool) << name << " pixel " << x << ", " << y;
            }
        }
    }
}

TEST(RefusedPictureCorpusTest, FormsTheLoadersDoNotReadAreRefused)
{
    // Each refused form is tried with requested formats 0, 8 and 32, and must both fail and leave
    // no pixels behind.
    for (const char* name : {"refused-bmp-1.bmp", "refused-bmp-4.bmp", "refused-bmp-rle8.bmp", "refused-bmp-16.bmp",
                             "refused-bmp-topdown.bmp", "refused-png-grey.png", "refused-png-grey-alpha.png", "refused-png-grey-alpha-16.png",
                             "refused-png-palette-4.png", "refused-png-interlaced.png", "refused-png-rgb16.png"}) {
        const std::string path = Corpus::File(std::string("images/") + name).string();
        for (int requested : {0, 8, 32}) {
            GX4::Image image;
            image.format = static_cast<std::uint8_t>(requested);
            EXPECT_FALSE(GX4::LoadImage(image, path.c_str(), nullptr, nullptr)) << name << " as " << requested;
            EXPECT_TRUE(image.pixels.empty()) << name;
        }
    }
}

// DDS files go to the graphics device as their blocks: what matters here is that the levels are
// found where the tool put them, and that the uncompressed form is refused.
TEST(DdsCorpusTest, BlockFilesDescribeTheToolsLevels)
{
    // levels counts the picture itself plus its mip levels.
    struct DdsCase {
        const char* name;
        int dxt;
        std::size_t levels;  // the picture and the mip levels make-corpus asked for
    };
    for (const DdsCase& c : {DdsCase{"dds-dxt1", 1, 4}, DdsCase{"dds-dxt5", 5, 1}}) {
        int width = 0, height = 0;
        ASSERT_TRUE(Corpus::ReadSize(Corpus::File(std::string("images/") + c.name + ".size"), width, height));
        GX4::PackageFileReader reader;
        const std::string path = Corpus::File(std::string("images/") + c.name + ".dds").string();
        ASSERT_TRUE(reader.OpenFromPackage(path.c_str(), nullptr));
        std::vector<std::uint8_t> bytes;
        GX4::DdsDescription description;
        ASSERT_TRUE(GX4::ReadDds(reader, bytes, description)) << c.name;
        EXPECT_EQ(description.dxtVersion, c.dxt) << c.name;
        EXPECT_EQ(description.width, static_cast<std::uint32_t>(width)) << c.name;
        EXPECT_EQ(description.height, static_cast<std::uint32_t>(height)) << c.name;
        ASSERT_EQ(description.levels.size(), c.levels) << c.name;
        // DXT1 stores each 4x4 block in 8 bytes and DXT5 in 16. A level's size is its block count,
        // with width and height each rounded up to whole blocks, times that figure: a 6x2 DXT1
        // level is 2 by 1 blocks, so 16 bytes.
        const std::uint32_t blockBytes = c.dxt == 1 ? 8 : 16;
        // Levels must follow one another from the data offset with no gaps, and together end
        // exactly at the end of the bytes read.
        std::size_t offset = GX4::kDdsDataOffset;
        for (const GX4::DdsSurface& level : description.levels) {
            EXPECT_EQ(level.offset, offset) << c.name;
            EXPECT_EQ(level.bytes, std::size_t{blockBytes} * ((level.width + 3) / 4) * ((level.height + 3) / 4));
            offset += level.bytes;
        }
        EXPECT_EQ(offset, bytes.size()) << c.name;
    }
    GX4::PackageFileReader reader;
    const std::string path = Corpus::File("images/refused-dds-uncompressed.dds").string();
    ASSERT_TRUE(reader.OpenFromPackage(path.c_str(), nullptr));
    std::vector<std::uint8_t> bytes;
    GX4::DdsDescription description;
    // The file opens, but ReadDds refuses its uncompressed form.
    EXPECT_FALSE(GX4::ReadDds(reader, bytes, description));
}

}  // namespace
