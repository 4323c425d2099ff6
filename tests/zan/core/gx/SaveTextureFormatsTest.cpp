#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/PictureReaders.h"
#include "tests/zan/support/BackendFixture.h"

namespace Zan::Testing {
namespace {

// Every picture is 32 x 32 in four solid 16 x 16 quarters (top left, top right, bottom left,
// bottom right), so that compressed blocks and JPEG's 16 x 16 units each hold one colour.
constexpr int kSide = 32;
constexpr int kQuarter = 16;
const std::vector<std::pair<int, int>> kCentres = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};

using Colour = std::array<float, 4>;  // R, G, B, A

int QuarterOf(int x, int y) { return (y / kQuarter) * 2 + x / kQuarter; }

// Half floats of the exactly representable values the cases use.
std::uint16_t Half(float value)
{
    if (value == 0.0f)
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent);  // 0.5 <= mantissa < 1
    return static_cast<std::uint16_t>((exponent + 14) << 10 | static_cast<int>((mantissa * 2.0f - 1.0f) * 1024.0f));
}

struct TextureCase {
    const char* name;
    D3DFORMAT format;
    bool alpha;
    std::array<Colour, 4> quarters;
    bool libraryReadsDds;  // the imaging library knows the format in a DDS file
    std::uint32_t ddsPixelFlags;
    std::uint32_t ddsFourCC;
};

// A8R8G8B8 colours are bytes / 255; the DXT5 ones are 5:6:5 end points widened as the format
// widens them and alphas that the block stores as its two end points; the R5G6B5 ones are steps
// of 5 and 6 bits; the float ones go past 1.
const TextureCase kTextures[] = {
    {"A8R8G8B8",
     D3DFMT_A8R8G8B8,
     true,
     {{{0xC0 / 255.0f, 0x30 / 255.0f, 0x20 / 255.0f, 1.0f},
       {0x20 / 255.0f, 0xA0 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f},
       {0x10 / 255.0f, 0x20 / 255.0f, 0xE0 / 255.0f, 0x40 / 255.0f},
       {0xF0 / 255.0f, 0xE8 / 255.0f, 0x08 / 255.0f, 0xC0 / 255.0f}}},
     true,
     0x41,  // RGB with alpha, by masks
     0},
    {"DXT5",
     D3DFMT_DXT5,
     true,
     {{{1.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 1.0f, 0.0f, 128 / 255.0f},
       {0.0f, 0.0f, 1.0f, 64 / 255.0f},
       {132 / 255.0f, 130 / 255.0f, 66 / 255.0f, 192 / 255.0f}}},
     true,
     0x4,  // a four-character code
     0x35545844u},
    // No alpha: the 8-bit files hold colour only.
    {"R5G6B5",
     D3DFMT_R5G6B5,
     false,
     {{{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {16 / 31.0f, 32 / 63.0f, 8 / 31.0f, 1.0f}}},
     false,
     0x40,  // RGB by masks
     0},
    {"A16B16G16R16F",
     D3DFMT_A16B16G16R16F,
     true,
     {{{2.5f, 0.25f, 0.5f, 1.0f}, {0.0f, 1.5f, 0.75f, 0.5f}, {0.125f, 0.0f, 4.0f, 0.25f}, {1.0f, 1.0f, 1.0f, 0.75f}}},
     false,
     0x4,
     113},  // the format's own number
};

std::uint8_t Byte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

std::uint16_t Rgb565(const Colour& colour)
{
    return static_cast<std::uint16_t>(std::lround(colour[0] * 31) << 11 | std::lround(colour[1] * 63) << 5 |
                                      std::lround(colour[2] * 31));
}

// The texture's level 0 bytes for the case's four quarters.
void Fill(const TextureCase& texture, std::uint8_t* bits, int pitch)
{
    if (texture.format == D3DFMT_DXT5) {
        for (int by = 0; by < kSide / 4; ++by) {
            for (int bx = 0; bx < kSide / 4; ++bx) {
                const Colour& colour = texture.quarters[QuarterOf(bx * 4, by * 4)];
                std::uint8_t* block = bits + by * pitch + bx * 16;
                std::memset(block, 0, 16);  // every index 0: the first end point
                block[0] = block[1] = Byte(colour[3]);
                const std::uint16_t endPoint = Rgb565(colour);
                block[8] = block[10] = static_cast<std::uint8_t>(endPoint);
                block[9] = block[11] = static_cast<std::uint8_t>(endPoint >> 8);
            }
        }
        return;
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Colour& colour = texture.quarters[QuarterOf(x, y)];
            if (texture.format == D3DFMT_R5G6B5) {
                const std::uint16_t word = Rgb565(colour);
                bits[y * pitch + x * 2] = static_cast<std::uint8_t>(word);
                bits[y * pitch + x * 2 + 1] = static_cast<std::uint8_t>(word >> 8);
            } else if (texture.format == D3DFMT_A8R8G8B8) {
                std::uint8_t* texel = bits + y * pitch + x * 4;
                texel[0] = Byte(colour[2]);
                texel[1] = Byte(colour[1]);
                texel[2] = Byte(colour[0]);
                texel[3] = Byte(colour[3]);
            } else {
                auto* texel = reinterpret_cast<std::uint16_t*>(bits + y * pitch + x * 8);
                for (int c = 0; c < 4; ++c)
                    texel[c] = Half(colour[c]);
            }
        }
    }
}

enum class Reader { ImagingLibrary, Radiance, FloatMap };

struct FileCase {
    const char* name;
    int number;  // the file format as a script passes it
    Reader reader;
    bool keepsAlpha;
    // In 8-bit steps for the imaging library; for the float readers in hundredths of the
    // pixel's brightest channel (RGBE shares one exponent among the three).
    int tolerance;
};

const FileCase kFiles[] = {
    {"BMP", 0, Reader::ImagingLibrary, true, 0},   {"JPG", 1, Reader::ImagingLibrary, false, 6},
    {"TGA", 2, Reader::ImagingLibrary, true, 0},   {"PNG", 3, Reader::ImagingLibrary, true, 0},
    {"DDS", 4, Reader::ImagingLibrary, true, 0},   {"PPM", 5, Reader::ImagingLibrary, false, 0},
    {"DIB", 6, Reader::ImagingLibrary, true, 0},   {"HDR", 7, Reader::Radiance, false, 1},
    {"PFM", 8, Reader::FloatMap, false, 0},
};

class SaveTextureFormatsTest : public BackendFixture,
                               public ::testing::WithParamInterface<std::tuple<TextureCase, FileCase>> {
protected:
    static std::string TempPath(const std::string& name)
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zan-save-formats-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }

    TextureHandle MakeCaseTexture(const TextureCase& texture)
    {
        TextureHandle made = backend_->CreateTexture(kSide, kSide, texture.format, D3DPOOL_MANAGED, 0, 1);
        EXPECT_TRUE(made);
        int pitch = 0;
        const std::shared_ptr<void> bits = backend_->LockTextureRect(made, 0, nullptr, 0, &pitch);
        EXPECT_TRUE(bits);
        if (bits)
            Fill(texture, static_cast<std::uint8_t*>(bits.get()), pitch);
        return made;
    }

    // The header names the texture's own format and the level's bytes follow it unchanged.
    void ExpectDdsHoldsTheLevel(const std::string& path, const TextureCase& texture, const TextureHandle& saved)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GE(bytes.size(), 128u);
        const auto word = [&](std::size_t at) {
            return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(word(0), 0x20534444u);  // "DDS "
        EXPECT_EQ(word(12), static_cast<std::uint32_t>(kSide));
        EXPECT_EQ(word(16), static_cast<std::uint32_t>(kSide));
        EXPECT_EQ(word(80), texture.ddsPixelFlags);
        EXPECT_EQ(word(84), texture.ddsFourCC);
        int pitch = 0;
        const std::shared_ptr<void> bits = backend_->LockTextureRect(saved, 0, nullptr, D3DLOCK_READONLY, &pitch);
        ASSERT_TRUE(bits);
        const std::size_t rows = texture.format == D3DFMT_DXT5 ? kSide / 4 : kSide;
        ASSERT_EQ(bytes.size(), 128 + rows * pitch);
        EXPECT_EQ(std::memcmp(bytes.data() + 128, bits.get(), rows * pitch), 0);
    }
};

TEST_P(SaveTextureFormatsTest, AnIndependentReaderReadsTheQuarters)
{
    const auto& [texture, file] = GetParam();
    const TextureHandle saved = MakeCaseTexture(texture);
    const std::string path = TempPath(std::string(texture.name) + "." + file.name);
    ASSERT_EQ(backend_->SaveTexture(path.c_str(), saved, static_cast<D3DXIMAGE_FILEFORMAT>(file.number)), S_OK);

    if (file.number == 4) {
        ExpectDdsHoldsTheLevel(path, texture, saved);
        if (!texture.libraryReadsDds)
            return;
    }
    if (file.reader == Reader::ImagingLibrary) {
        const ::Testing::SampledPicture picture = ::Testing::ReadWithImagingLibrary(path, kCentres);
        ASSERT_EQ(picture.error, "");
        EXPECT_EQ(picture.width, kSide);
        EXPECT_EQ(picture.height, kSide);
        // The backend writes its own bitmap of A8R8G8B8 textures, whose fourth byte readers
        // take for padding; the texture writer's files say they carry alpha.
        const bool backendsOwnBitmap = file.number == 0 && texture.format == D3DFMT_A8R8G8B8;
        if (file.keepsAlpha && texture.alpha && !backendsOwnBitmap) {
            EXPECT_TRUE(picture.alpha);
        }
        if (!file.keepsAlpha || !texture.alpha) {
            EXPECT_FALSE(picture.alpha);
        }
        for (std::size_t i = 0; i < kCentres.size(); ++i) {
            const Colour& colour = texture.quarters[i];
            for (int c = 0; c < 4; ++c) {
                const int expected = c == 3 && !picture.alpha ? 255 : Byte(colour[c]);
                EXPECT_NEAR(picture.samples[i][c], expected, file.tolerance) << "quarter " << i << " channel " << c;
            }
        }
        return;
    }
    ::Testing::FloatPicture picture;
    ASSERT_TRUE(file.reader == Reader::Radiance ? ::Testing::ReadRadiance(path, picture)
                                                : ::Testing::ReadFloatMap(path, picture));
    EXPECT_EQ(picture.width, kSide);
    EXPECT_EQ(picture.height, kSide);
    for (std::size_t i = 0; i < kCentres.size(); ++i) {
        const auto [x, y] = kCentres[i];
        for (int c = 0; c < 3; ++c) {
            const Colour& colour = texture.quarters[i];
            const float brightest = std::max({colour[0], colour[1], colour[2]});
            EXPECT_NEAR(picture.At(x, y, c), colour[c], brightest * file.tolerance / 100.0f + 1e-6f)
                << "quarter " << i << " channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TexturesAndFiles, SaveTextureFormatsTest,
                         ::testing::Combine(::testing::ValuesIn(kTextures), ::testing::ValuesIn(kFiles)),
                         [](const ::testing::TestParamInfo<std::tuple<TextureCase, FileCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_as_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace Zan::Testing
