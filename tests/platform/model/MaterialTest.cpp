/*
 * Writes material files of versions 11 to 17 through a fixture writer into a scratch folder, loads
 * them with GX4::Material and checks which fields each version carries. Other tests cover the
 * texture accessors and the building of texture paths, the refusal of missing, null, truncated and
 * overlong-string files, and the byte size that Save produces.
 */
#include "platform/model/Material.h"

#include "tools/bytewriter/ByteWriter.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/modelfiles/MaterialFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class MaterialFile : public ::testing::Test {
protected:
    // Writes the bytes under name in the scratch folder; an empty returned path is recorded as a
    // non-fatal failure, and the caller's Load then fails on it.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = folder_.Write(name, bytes);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    }
    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/material"};
};

// Recipe with every field filled: five names, colours alternating 1 and 0 by index, values 11 to
// 13 and lastValue 14; each case checks which of these survive loading at its version.
Fixture::MaterialFileSpec Full(std::uint32_t version)
{
    Fixture::MaterialFileSpec recipe;
    recipe.version = version;
    recipe.names = {"t0", "t1", "t2", "t3", "t4"};
    for (std::size_t i = 0; i < recipe.colors.size(); ++i)
        recipe.colors[i] = i % 2 == 0 ? 1.0f : 0.0f;
    recipe.values = {11, 12, 13};
    recipe.lastValue = 14;
    return recipe;
}

TEST_F(MaterialFile, VersionsReadTheirFields)
{
    struct Case {
        std::uint32_t version;
        std::array<const char*, 5> names;
        bool colors;
        bool values;
        bool lastValue;
    };
    // Version 11 yields only name 1, versions 12 to 14 the first four names and version 15 onward
    // all five; colours appear from 13, values from 16 and lastValue only at 17.
    const Case cases[] = {
        {11, {"", "t1", "", "", ""}, false, false, false},
        {12, {"t0", "t1", "t2", "t3", ""}, false, false, false},
        {13, {"t0", "t1", "t2", "t3", ""}, true, false, false},
        {14, {"t0", "t1", "t2", "t3", ""}, true, false, false},
        {15, {"t0", "t1", "t2", "t3", "t4"}, true, false, false},
        {16, {"t0", "t1", "t2", "t3", "t4"}, true, true, false},
        {17, {"t0", "t1", "t2", "t3", "t4"}, true, true, true},
    };
    for (const auto& c : cases) {
        const auto path = Write("m" + std::to_string(c.version) + ".mat", Fixture::WriteMaterialFile(Full(c.version)));
        GX4::Material material;
        ASSERT_TRUE(material.Load(path.c_str())) << c.version;
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(material.names[i], c.names[i]) << c.version << " name " << i;
        // Version 13 bytes: 255 reads as 1.0 and 0 as 0.0 (within the float nearest 1/255).
        EXPECT_NEAR(material.colors[0], c.colors ? 1.0f : 0.0f, 1e-6f) << c.version;
        // Colour 1 is 0 in the recipe, so it must read 0 whether or not the version stores
        // colours.
        EXPECT_EQ(material.colors[1], 0.0f) << c.version;
        EXPECT_EQ(material.values[2], c.values ? 13u : 0u) << c.version;
        EXPECT_EQ(material.lastValue, c.lastValue ? 14u : 0u) << c.version;
    }
}

TEST_F(MaterialFile, MainTextureIsNameOne)
{
    const auto path = Write("v11.mat", Fixture::WriteMaterialFile(Full(11)));
    GX4::Material material;
    ASSERT_TRUE(material.Load(path.c_str()));
    // The main texture is slot 1, not slot 0.
    EXPECT_EQ(material.GetTexture(), &material.textures[1]);
    EXPECT_EQ(material.GetTexture0(), &material.textures[0]);
    EXPECT_EQ(material.GetTexture2(), &material.textures[2]);
    EXPECT_EQ(material.GetTexture3(), &material.textures[3]);
    // Candidates join the prefix, name 1 and the extensions .dds, .png and .bmp in that order.
    const auto paths = material.TexturePaths(1, "dir/");
    EXPECT_EQ(paths[0], "dir/t1.dds");
    EXPECT_EQ(paths[1], "dir/t1.png");
    EXPECT_EQ(paths[2], "dir/t1.bmp");
    EXPECT_EQ(material.TexturePaths(1, nullptr)[0], "t1.dds");
    // Name 0 is empty at version 11, so its first candidate is empty rather than a bare ".dds".
    EXPECT_TRUE(material.TexturePaths(0, nullptr)[0].empty());
}

TEST_F(MaterialFile, MissingShortAndOverlongFilesFail)
{
    GX4::Material material;
    EXPECT_FALSE(material.Load(folder_.Path("missing.mat").c_str()));
    EXPECT_FALSE(material.Load(nullptr));
    auto bytes = Fixture::WriteMaterialFile(Full(17));
    // A version 17 file one byte short must fail.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(material.Load(Write("short.mat", bytes).c_str()));
    Fixture::ByteWriter overlong;
    // Version 15, two empty names, then a name length of 0xFFFFFFF0 with only three bytes behind
    // it, so the stated length runs far past the end of the file.
    overlong.U32(15).U32(0).U32(0).U32(0xFFFFFFF0u).Text("abc");
    EXPECT_FALSE(material.Load(Write("overlong.mat", overlong.Bytes()).c_str()));
}

TEST_F(MaterialFile, SaveWritesVersionZero)
{
    GX4::Material material;
    material.names[1] = "x";
    const auto path = folder_.Path("saved.mat");
    // Save reports success here by returning 0.
    EXPECT_EQ(material.Save(path.c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Version 0 word, then five names (4 + 0, 4 + 1, ...), 64 colour bytes and 16 value bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 4u + 5 * 4 + 1 + 64 + 16);
}

}  // namespace
