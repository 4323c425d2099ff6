/*
 * Tests ParseDds on files that ImageFixtures::WriteDds builds. It checks the level layout of a
 * DXT1 mip chain (size, offset and bytes of each level), that a mip count counts only with its
 * flag, that DXT2 to DXT5 use 16-byte blocks, and that refused files fail with no levels. Parse
 * wraps the bytes in a ByteCursor.
 */
#include "platform/graphics/image/DdsFile.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

using ImageFixtures::DdsSpec;

// Reads the whole vector through a ByteCursor so each test passes only bytes.
bool Parse(const std::vector<std::uint8_t>& file, GX4::DdsDescription& description)
{
    GX4::ByteCursor in(file.data(), file.size());
    return GX4::ParseDds(in, description);
}

TEST(DdsFile, MipChainOfDxt1)
{
    DdsSpec recipe;
    recipe.width = 16;
    recipe.height = 8;
    recipe.mipCount = 5;
    recipe.mipCountFlag = true;
    // 16x8: 4x2 blocks; 8x4: 2x1; 4x2: 1x1; 2x1: 1x1; 1x1: 1x1 (8 bytes a block)
    recipe.dataBytes = 8 * (8 + 2 + 1 + 1 + 1);
    GX4::DdsDescription description;
    ASSERT_TRUE(Parse(ImageFixtures::WriteDds(recipe), description));
    EXPECT_EQ(description.dxtVersion, 1);
    EXPECT_EQ(description.blockBytes, 8u);
    ASSERT_EQ(description.levels.size(), 5u);
    // Level 0 starts after the 4-byte magic and 124-byte header that WriteDds writes.
    EXPECT_EQ(description.levels[0].offset, 128u);
    EXPECT_EQ(description.levels[0].bytes, 64u);
    EXPECT_EQ(description.levels[1].width, 8u);
    EXPECT_EQ(description.levels[1].height, 4u);
    // 128 + 64 bytes of level 0.
    EXPECT_EQ(description.levels[1].offset, 192u);
    EXPECT_EQ(description.levels[4].width, 1u);
    EXPECT_EQ(description.levels[4].height, 1u);
    EXPECT_EQ(description.levels[4].bytes, 8u);
}

TEST(DdsFile, MipCountWithoutFlagMeansOneLevel)
{
    for (const char* fourCC : {"DXT2", "DXT3", "DXT4", "DXT5"}) {
        DdsSpec recipe;
        recipe.fourCC = fourCC;
        recipe.width = 8;
        recipe.height = 8;
        recipe.mipCount = 4;
        // An 8x8 picture is 2x2 blocks of 16 bytes; the mip count of 4 is ignored without
        // mipCountFlag.
        recipe.dataBytes = 4 * 16;
        GX4::DdsDescription description;
        ASSERT_TRUE(Parse(ImageFixtures::WriteDds(recipe), description)) << fourCC;
        EXPECT_EQ(description.blockBytes, 16u);
        EXPECT_EQ(description.levels.size(), 1u);
        // The version is the digit that ends the four-character code.
        EXPECT_EQ(description.dxtVersion, fourCC[3] - '0');
    }
}

TEST(DdsFile, RefusedFiles)
{
    DdsSpec base;
    base.width = 8;
    base.height = 8;
    // 8x8 DXT1 is 2x2 blocks of 8 bytes, exactly 32 bytes for a single level.
    base.dataBytes = 32;
    // Copies the base spec and applies one change, so each case differs from a valid file in one
    // respect.
    auto with = [&](auto change) {
        DdsSpec recipe = base;
        change(recipe);
        return ImageFixtures::WriteDds(recipe);
    };
    auto noMagic = ImageFixtures::WriteDds(base);
    // Byte 3 is the space that ends the "DDS " magic.
    noMagic[3] = 'X';
    auto shortHeader = ImageFixtures::WriteDds(base);
    // 100 bytes end inside the 128-byte header.
    shortHeader.resize(100);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"cube map", with([](DdsSpec& s) { s.caps2 = 0x200 | 0xFE00; })},
        {"uncompressed", with([](DdsSpec& s) { s.fourCC = std::string("\0\0\0\0", 4); })},
        {"DXT6", with([](DdsSpec& s) { s.fourCC = "DXT6"; })},
        {"truncated level", with([](DdsSpec& s) { s.dataBytes = 31; })},
        {"mips past the data", with([](DdsSpec& s) { s.mipCount = 4; s.mipCountFlag = true; })},
        {"more mips than halvings", with([](DdsSpec& s) { s.mipCount = 5; s.mipCountFlag = true; s.dataBytes = 4096; })},
        {"zero width", with([](DdsSpec& s) { s.width = 0; })},
        {"huge", with([](DdsSpec& s) { s.width = 0x40000000; s.height = 0x40000000; })},
        {"no magic", noMagic},
        {"short header", shortHeader},
    };
    for (const auto& [name, file] : cases) {
        GX4::DdsDescription description;
        EXPECT_FALSE(Parse(file, description)) << name;
        // A refused file must leave no levels in the description.
        EXPECT_TRUE(description.levels.empty()) << name;
    }
}

}  // namespace
