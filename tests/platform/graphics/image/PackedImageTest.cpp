/*
 * Tests ReadPackedImage and ReadPackedPalette on files that Fixture::WritePackedImage and
 * WritePackedPalette build. Each pixel format round-trips with its width, height, stride and
 * bytes. Length mismatches, bad headers and truncation fail with no pixels. A palette fills both
 * tables. A table of damaged files checks that each is refused whole: a palette keeps its old
 * entries, an image ends with no pixels, and the refusal text starts with the expected words.
 */
#include "platform/graphics/image/PackedImage.h"
#include "core/files/LittleEndian.h"

#include "tools/gxbm/PackedImageWriter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "tests/support/CaseName.h"

namespace {

// ReadPackedImage starts after the 4-byte magic, so the cursor is moved past it first.
GX4::ByteCursor AfterMagic(const std::vector<std::uint8_t>& file)
{
    GX4::ByteCursor in(file.data(), file.size());
    in.Seek(4);
    return in;
}

struct PackedCase {
    int format;
    // Bytes that one pixel occupies in the file; 24-bit pixels take 4.
    std::size_t bytesPerPixel;
};

class PackedImageFormats : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedImageFormats, KeepsFormatAndLayout)
{
    const auto [format, bytesPerPixel] = GetParam();
    // Stride 8 by height 3 pixels, while the width is only 5, so the padding columns must
    // round-trip too.
    std::vector<std::uint8_t> pixels(bytesPerPixel * 8 * 3);
    std::iota(pixels.begin(), pixels.end(), std::uint8_t{1});
    const auto file = Fixture::WritePackedImage(format, 5, 3, 8, pixels);
    auto in = AfterMagic(file);
    GX4::Image image;
    ASSERT_TRUE(GX4::ReadPackedImage(in, image));
    EXPECT_EQ(image.format, format);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.stride, 8);
    EXPECT_EQ(image.pixels, pixels);
}

INSTANTIATE_TEST_SUITE_P(All, PackedImageFormats,
                         ::testing::Values(PackedCase{8, 1}, PackedCase{16, 2}, PackedCase{24, 4}, PackedCase{32, 4}),
                         [](const ::testing::TestParamInfo<PackedCase>& info) {
                             // Names each case after its format, through CaseName with "bits".
                             return ::Testing::CaseName("bits", info.param.format);
                         });

TEST(PackedImage, WrongInflatedLengthLeavesNoPixels)
{
    // One byte short of 4 * 4 * 4, so the inflated length does not match the header.
    const auto file = Fixture::WritePackedImage(32, 4, 4, 4, std::vector<std::uint8_t>(4 * 4 * 4 - 1, 7));
    auto in = AfterMagic(file);
    GX4::Image image;
    EXPECT_FALSE(GX4::ReadPackedImage(in, image));
    EXPECT_TRUE(image.pixels.empty());
}

TEST(PackedImage, ZeroPackedSizeGivesImageWithoutPixels)
{
    auto file = Fixture::WritePackedImage(32, 4, 4, 4, {});
    // The file is cut right after the 4-byte packed-length field at offset 18.
    file.resize(22);
    // A packed length of 0 is accepted: the header fields are read and no pixels are produced.
    file[18] = file[19] = file[20] = file[21] = 0;
    auto in = AfterMagic(file);
    GX4::Image image;
    EXPECT_TRUE(GX4::ReadPackedImage(in, image));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 4);
}

TEST(PackedImage, BadHeadersAndTruncationFail)
{
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 9);
    const auto good = Fixture::WritePackedImage(32, 4, 4, 4, pixels);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    std::vector<Case> cases;
    cases.push_back({"format 12", Fixture::WritePackedImage(12, 4, 4, 4, pixels)});
    // Width 8 is wider than stride 4.
    cases.push_back({"stride below width", Fixture::WritePackedImage(32, 8, 2, 4, pixels)});
    cases.push_back({"negative height", Fixture::WritePackedImage(32, 4, -4, 4, pixels)});
    // 30000 * 30000 pixels of 4 bytes, far beyond what the file can hold.
    cases.push_back({"huge size", Fixture::WritePackedImage(32, 30000, 30000, 30000, pixels)});
    auto truncated = good;
    // Dropping the last 3 bytes cuts the compressed stream.
    truncated.resize(truncated.size() - 3);
    cases.push_back({"truncated stream", truncated});
    auto shortHeader = good;
    // 12 bytes end inside the header.
    shortHeader.resize(12);
    cases.push_back({"truncated header", shortHeader});
    for (const auto& c : cases) {
        auto in = AfterMagic(c.file);
        GX4::Image image;
        EXPECT_FALSE(GX4::ReadPackedImage(in, image)) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

// A palette file whose entries differ: 0x8000 | i and 0xFF000000 | i * 0x010101.
std::vector<std::uint8_t> PatternedPaletteFile()
{
    std::vector<std::uint16_t> e16(256);
    std::vector<std::uint32_t> e32(256);
    for (std::size_t i = 0; i < 256; ++i) {
        e16[i] = static_cast<std::uint16_t>(0x8000 | i);
        // For i = 255, 255 * 0x010101 = 0xFFFFFF, so the entry is 0xFFFFFFFF.
        e32[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
    }
    // The stored format byte is 16.
    return Fixture::WritePackedPalette(16, e16, e32);
}

TEST(PackedPalette, FillsBothTables)
{
    const auto file = PatternedPaletteFile();
    GX4::ByteCursor in(file.data(), file.size());
    GX4::Palette palette;
    // Set to 32 so the test can show that the file's format byte does not overwrite it.
    palette.format = 32;
    ASSERT_TRUE(GX4::ReadPackedPalette(in, palette));
    EXPECT_EQ(palette.format, 32) << "the stored format byte is ignored";
    EXPECT_EQ(palette.entries16[7], 0x8007);
    EXPECT_EQ(palette.entries32[255], 0xFFFFFFFFu);
}

TEST(PackedPalette, WrongMagicIsNoPalette)
{
    auto file = Fixture::WritePackedPalette(16, {1, 2, 3}, {4, 5, 6});
    // Byte 3 belongs to the palette's magic.
    file[3] = 'X';
    GX4::ByteCursor wrong(file.data(), file.size());
    GX4::Palette palette;
    EXPECT_FALSE(GX4::ReadPackedPalette(wrong, palette));
}

// A packed bitmap or palette damaged each way a file can be: refused whole (no pixels; the
// palette keeps what it had), with why.
struct DamagedPacked {
    const char* name;
    // True for a palette file, whose length field is at offset 5; false for an image file, whose
    // length field is at offset 18.
    bool palette;
    // Damages a good file, given the offset of its stream-length field.
    std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t> file, std::size_t lengthAt);
    // The text the refusal must start with.
    const char* refusal;
};

// Keeps the first keep stream bytes, appends after, and rewrites the length field to match, so
// only the stream itself is short or overlong: keep 10 with 5 extra bytes gives a length of 15.
std::vector<std::uint8_t> WithStream(std::vector<std::uint8_t> file, std::size_t lengthAt, std::size_t keep,
                                     const std::vector<std::uint8_t>& after)
{
    file.resize(lengthAt + 4 + keep);
    file.insert(file.end(), after.begin(), after.end());
    GX4::StoreU32(&file[lengthAt], static_cast<std::uint32_t>(keep + after.size()));
    return file;
}

// Bytes after the length field, since the stream runs to the end of a good file.
std::size_t StreamBytes(const std::vector<std::uint8_t>& file, std::size_t lengthAt)
{
    return file.size() - lengthAt - 4;
}

const DamagedPacked kDamagedPacked[] = {
    {"pixels_stream_cut_in_half", false,
     [](std::vector<std::uint8_t> file, std::size_t at) { return WithStream(file, at, StreamBytes(file, at) / 2, {}); },
     "cut short: its stream breaks off after"},
    {"pixels_with_bytes_after_the_stream", false,
     [](std::vector<std::uint8_t> file, std::size_t at) {
         return WithStream(file, at, StreamBytes(file, at), {1, 2, 3, 4, 5});
     },
     "damaged: 5 bytes follow the end of its stream of pixels"},
    {"file_cut_in_half", false,
     [](std::vector<std::uint8_t> file, std::size_t) {
         file.resize(file.size() / 2);
         return file;
     },
     "cut short: the file holds"},
    {"pixels_stream_corrupt", false,
     [](std::vector<std::uint8_t> file, std::size_t at) {
         // Flips every third byte from at + 6, leaving the length field and the first two stream
         // bytes intact.
         for (std::size_t i = at + 6; i < file.size(); i += 3)
             file[i] ^= 0x5A;
         return file;
     },
     "damaged"},
    {"pixels_of_another_size", false,
     [](std::vector<std::uint8_t> file, std::size_t) {
         // The offset-10 field counts rows; adding one asks for a row more than the stream
         // inflates to.
         GX4::StoreU32(&file[10], GX4::LoadU32(&file[10]) + 1);  // one row more than packed
         return file;
     },
     "cut short: its stream breaks off after"},
    {"palette_stream_cut_in_half", true,
     [](std::vector<std::uint8_t> file, std::size_t at) { return WithStream(file, at, StreamBytes(file, at) / 2, {}); },
     "cut short: its stream breaks off after"},
    {"palette_with_bytes_after_the_stream", true,
     [](std::vector<std::uint8_t> file, std::size_t at) {
         return WithStream(file, at, StreamBytes(file, at), {1, 2, 3, 4, 5});
     },
     "damaged: 5 bytes follow the end of its stream of palette"},
    {"palette_file_cut_in_half", true,
     [](std::vector<std::uint8_t> file, std::size_t) {
         file.resize(file.size() / 2);
         return file;
     },
     "cut short: the file holds"},
    {"palette_short_of_its_tables", true,
     [](std::vector<std::uint8_t>, std::size_t) {
         // A whole stream of 100 bytes where the two tables take 1536.
         const auto stream = Fixture::Pack(std::vector<std::uint8_t>(100, 7));
         // Magic, format 16, then a 4-byte length at offset 5 to be filled in.
         std::vector<std::uint8_t> file = {'G', 'X', 'P', 'A', 16, 0, 0, 0, 0};
         GX4::StoreU32(&file[5], static_cast<std::uint32_t>(stream.size()));
         file.insert(file.end(), stream.begin(), stream.end());
         return file;
     },
     "cut short: its stream breaks off after"},
};

class DamagedPackedFile : public testing::TestWithParam<DamagedPacked> {};

TEST_P(DamagedPackedFile, IsRefusedWholeWithWhy)
{
    const DamagedPacked& c = GetParam();
    std::string refusal;
    if (c.palette) {
        const auto good = PatternedPaletteFile();
        GX4::Palette palette;
        // Sentinel entries show whether a failed read touched the palette.
        palette.entries16.fill(0x1111);
        palette.entries32.fill(0xDEADBEEFu);
        GX4::ByteCursor whole(good.data(), good.size());
        // A copy loads the undamaged file first, proving the failure comes from the damage alone.
        GX4::Palette loaded = palette;
        ASSERT_TRUE(GX4::ReadPackedPalette(whole, loaded, &refusal)) << refusal;
        const auto damaged = c.damage(good, 5);
        GX4::ByteCursor in(damaged.data(), damaged.size());
        EXPECT_FALSE(GX4::ReadPackedPalette(in, palette, &refusal));
        EXPECT_EQ(palette.entries16[0], 0x1111) << "the palette keeps what it had";
        EXPECT_EQ(palette.entries32[255], 0xDEADBEEFu);
    } else {
        // 40x30 24-bit pixels at stride 40; 24-bit pixels occupy 4 bytes, so the stream is 4800
        // bytes.
        std::vector<std::uint8_t> pixels(GX4::BytesPerPixel(24) * 40 * 30);
        std::iota(pixels.begin(), pixels.end(), std::uint8_t{1});
        const auto good = Fixture::WritePackedImage(24, 40, 30, 40, pixels);
        GX4::Image image;
        auto whole = AfterMagic(good);
        ASSERT_TRUE(GX4::ReadPackedImage(whole, image, &refusal)) << refusal;
        ASSERT_EQ(image.pixels, pixels);
        const auto damaged = c.damage(good, 18);
        auto in = AfterMagic(damaged);
        EXPECT_FALSE(GX4::ReadPackedImage(in, image, &refusal));
        // The image was full after the good read, so this shows that a failed read clears it.
        EXPECT_TRUE(image.pixels.empty());
    }
    // rfind with position 0 returns 0 only if the refusal starts with the expected text.
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Forms, DamagedPackedFile, testing::ValuesIn(kDamagedPacked),
                         [](const testing::TestParamInfo<DamagedPacked>& info) {
                             // Each case is named after its name field.
                             return std::string(info.param.name);
                         });

}  // namespace
