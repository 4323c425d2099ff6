#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/TexelRows.h"
#include "tests/support/CaseName.h"

namespace Host::Testing {
namespace {

struct TexelCase {
    const char* name;
    D3DFORMAT format;
    std::vector<std::uint8_t> texel;  // one texel as the texture holds it
    std::array<float, 4> rgba;        // as the device samples it
    bool alpha;                       // the format carries alpha of its own
};

constexpr float kByte = 1.0f / 255.0f;

const TexelCase kTexels[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0x40}, {0x10 * kByte, 0x20 * kByte, 0x30 * kByte, 0x40 * kByte}, true},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x40}, {0x10 * kByte, 0x20 * kByte, 0x30 * kByte, 1}, false},
    {"A8B8G8R8", D3DFMT_A8B8G8R8, {0x30, 0x20, 0x10, 0x40}, {0x30 * kByte, 0x20 * kByte, 0x10 * kByte, 0x40 * kByte}, true},
    {"X8B8G8R8", D3DFMT_X8B8G8R8, {0x30, 0x20, 0x10, 0x40}, {0x30 * kByte, 0x20 * kByte, 0x10 * kByte, 1}, false},
    // 1 11111 00001 00010: alpha, red 31, green 1, blue 2.
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0x22, 0xFC}, {1, 1 / 31.0f, 2 / 31.0f, 1}, true},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x22, 0x7C}, {1, 1 / 31.0f, 2 / 31.0f, 1}, false},
    // 00001 000011 11111: red 1, green 3, blue 31.
    {"R5G6B5", D3DFMT_R5G6B5, {0x7F, 0x08}, {1 / 31.0f, 3 / 63.0f, 1, 1}, false},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x63, 0x8C}, {12 / 15.0f, 6 / 15.0f, 3 / 15.0f, 8 / 15.0f}, true},
    {"X4R4G4B4", D3DFMT_X4R4G4B4, {0x63, 0x8C}, {12 / 15.0f, 6 / 15.0f, 3 / 15.0f, 1}, false},
    {"A8", D3DFMT_A8, {0x80}, {0, 0, 0, 0x80 * kByte}, true},
    {"L8", D3DFMT_L8, {0x80}, {0x80 * kByte, 0x80 * kByte, 0x80 * kByte, 1}, false},
    {"A8L8", D3DFMT_A8L8, {0x40, 0xC0}, {0x40 * kByte, 0x40 * kByte, 0x40 * kByte, 0xC0 * kByte}, true},
    {"L16", D3DFMT_L16, {0xFF, 0x7F}, {0x7FFF / 65535.0f, 0x7FFF / 65535.0f, 0x7FFF / 65535.0f, 1}, false},
    {"G16R16", D3DFMT_G16R16, {0xFF, 0xFF, 0x00, 0x00}, {1, 0, 1, 1}, false},
    {"A16B16G16R16", D3DFMT_A16B16G16R16, {0, 0, 0xFF, 0xFF, 0, 0x80, 0xFF, 0xFF}, {0, 1, 0x8000 / 65535.0f, 1}, true},
    // Halves: 2.5, and 2^-24 (the least subnormal); the channels the format lacks are 1.
    {"R16F", D3DFMT_R16F, {0x00, 0x41}, {2.5f, 1, 1, 1}, false},
    {"G16R16F", D3DFMT_G16R16F, {0x01, 0x00, 0x00, 0xC0}, {5.9604645e-8f, -2.0f, 1, 1}, false},
    {"A16B16G16R16F", D3DFMT_A16B16G16R16F, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x34, 0x00, 0x00}, {1, 0.5f, 0.25f, 0}, true},
    {"R32F", D3DFMT_R32F, {0x00, 0x00, 0x20, 0x41}, {10, 1, 1, 1}, false},
    {"G32R32F", D3DFMT_G32R32F, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}, {1, -2, 1, 1}, false},
    {"A32B32G32R32F",
     D3DFMT_A32B32G32R32F,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40},
     {1, 2, 3, 4},
     true},
};

class TexelFormatTest : public ::testing::TestWithParam<TexelCase> {};

// A 2 x 2 level of the one texel reads back as the device samples it.
TEST_P(TexelFormatTest, ReadsTheTexelAsTheDeviceSamplesIt)
{
    const TexelCase& texel = GetParam();
    const FormatInfo* format = FindFormat(texel.format);
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(ReadableTexels(*format));
    ASSERT_EQ(texel.texel.size(), format->bytesPerBlock);
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 4; ++i)
        level.insert(level.end(), texel.texel.begin(), texel.texel.end());
    TexelRows rows(*format, level.data(), RowPitch(*format, 2), 2, 2);
    EXPECT_EQ(rows.HasAlpha(), texel.alpha);
    for (UINT y = 0; y < 2; ++y) {
        float rgba[8];
        rows.Read(y, rgba);
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(rgba[i], texel.rgba[i % 4]) << "row " << y << " value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TexelFormatTest, ::testing::ValuesIn(kTexels),
                         [](const ::testing::TestParamInfo<TexelCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

struct BlockCase {
    const char* name;
    D3DFORMAT format;
    std::vector<std::uint8_t> block;
    // The texels at (0, 0), (1, 0), (2, 0), (3, 0) as 0xAARRGGBB.
    std::array<std::uint32_t, 4> firstRow;
};

// Colour end points 0xF800 (red) and 0x001F (blue); row 0's indices 0, 1, 2, 3.
const BlockCase kBlocks[] = {
    // First end point the greater: four colours, two of them between.
    {"DXT1_four_colours", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu}},
    // First end point the lesser: three colours and transparent black.
    {"DXT1_three_colours", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
     {0xFF0000FFu, 0xFFFF0000u, 0xFF7F007Fu, 0x00000000u}},
    // Four bits of alpha a texel: 0, 5, 10, 15 (times 17); DXT3 colours are always four.
    {"DXT3", D3DFMT_DXT3, {0x50, 0xFA, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0},
     {0x000000FFu, 0x55FF0000u, 0xAA5500AAu, 0xFFAA0055u}},
    // Alpha end points 255 and 0: indices 0, 1, 2, 7 give 255, 0, 218 (6/7), 36 (1/7).
    {"DXT5_eight_alphas", D3DFMT_DXT5,
     {0xFF, 0x00, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0xFFFF0000u, 0x000000FFu, 0xDAAA0055u, 0x245500AAu}},
    // Alpha end points 0 and 255 (the first the lesser): indices 6, 1, 3, 7 give 0, 255, 102
    // (two fifths of the way) and 255.
    {"DXT5_six_alphas", D3DFMT_DXT5,
     {0x00, 0xFF, 0xCE, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0},
     {0x00FF0000u, 0xFF0000FFu, 0x66AA0055u, 0xFF5500AAu}},
};

class BlockFormatTest : public ::testing::TestWithParam<BlockCase> {};

// A 6 x 5 level: two blocks across and down, the second ones hanging over the level's edge.
TEST_P(BlockFormatTest, DecodesTheBlocksAndCutsThemAtTheEdge)
{
    const BlockCase& block = GetParam();
    const FormatInfo* format = FindFormat(block.format);
    ASSERT_NE(format, nullptr);
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 4; ++i)
        level.insert(level.end(), block.block.begin(), block.block.end());
    TexelRows rows(*format, level.data(), RowPitch(*format, 6), 6, 5);
    EXPECT_TRUE(rows.HasAlpha());
    for (UINT y : {0u, 4u}) {
        float rgba[6 * 4];
        rows.Read(y, rgba);
        for (int x = 0; x < 6; ++x) {
            std::uint32_t packed = 0;
            for (int c : {3, 0, 1, 2})
                packed = packed << 8 | static_cast<std::uint32_t>(std::lround(rgba[x * 4 + c] * 255.0f));
            EXPECT_EQ(packed, block.firstRow[x % 4]) << "x " << x << " y " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockFormatTest, ::testing::ValuesIn(kBlocks),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return ::Testing::CaseName(info.param.name);
                         });

TEST(TexelRows, DepthStencilFormatsAreNotRead)
{
    EXPECT_FALSE(ReadableTexels(*FindFormat(D3DFMT_D24S8)));
    EXPECT_FALSE(ReadableTexels(*FindFormat(D3DFMT_D16)));
}

}  // namespace
}  // namespace Host::Testing
