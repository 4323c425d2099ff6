/*
 * Tests the resource descriptors against CpuTextureGraphics, which the fixture installs as the
 * global graphics instance for each test and clears afterwards. The tests cover path resolution
 * against a base folder and the base64 decoder and encoder. They also cover inline texture text of
 * the form width,height,format,data, including its size checks. graphics_.loads records every path
 * asked for, which shows the order of candidate files Load tries; the IFS buffer resize is covered
 * too.
 */
#include "support/zan/CpuTextureGraphics.h"
#include "zan/core/resource/IFSResourceInfo.h"
#include "zan/core/resource/InlineImageText.h"
#include "zan/core/resource/TextureResourceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Zan::TextureResourceInfo;
using Zan::Testing::CpuTexture;
using Zan::Testing::CpuTextureGraphics;

class DescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { Zan::GraphicsInstance() = &graphics_; }
    void TearDown() override { Zan::GraphicsInstance() = nullptr; }

    CpuTextureGraphics graphics_;
};

struct PathCase {
    const char* path;
    const char* base;  // null: no base
    std::string expected;
};

// ResolvePath turns backslashes into slashes and joins a relative path to the base, while drive
// and rooted paths stay as they are. With an empty or null base, a relative path becomes absolute
// under the current folder and is normalized, so img/../b.png gives cwd/b.png. An empty path stays
// empty.
TEST(ResolvePathTest, JoinsWithTheBaseOrMakesAbsolute)
{
    const std::string cwd = std::filesystem::current_path().lexically_normal().string();
    const PathCase cases[] = {
        {"img\\a.png", "data", "data/img/a.png"},
        {"C:\\x\\a.png", "data", "C:/x/a.png"},
        {"C:\\x\\a.png", "", "C:/x/a.png"},
        {"C:\\x\\a.png", nullptr, "C:/x/a.png"},
        {"/srv/a.png", "data", "/srv/a.png"},
        {"img\\a.png", "", cwd + "/img/a.png"},
        {"img/../b.png", nullptr, cwd + "/b.png"},
        {"", nullptr, ""},
        {"a.png", "dir\\sub", "dir/sub/a.png"},
    };
    for (const PathCase& c : cases) {
        TextureResourceInfo info;
        info.stFilePath = c.path;
        info.ResolvePath(c.base);
        EXPECT_EQ(info.stFilePath, c.expected) << c.path << " with " << (c.base ? c.base : "null");
    }
}

// A path resolved against a relative base is still relative, so a second call joins the base
// again: data/img/a.png becomes data/data/img/a.png.
TEST(ResolvePathTest, ARelativeBaseIsJoinedAgainOnEachCall)
{
    TextureResourceInfo info;
    info.stFilePath = "img/a.png";
    info.ResolvePath("data");
    info.ResolvePath("data");
    EXPECT_EQ(info.stFilePath, "data/data/img/a.png");
}

struct DecodeCase {
    const char* text;
    std::vector<std::uint8_t> bytes;
};

// Unknown bytes (space, newline, 0x80 and above) are skipped, and so is '=' in the first or second
// place of a group. A '=' in the third or fourth place ends decoding, keeping only the complete
// bytes, so TW= gives just M. A trailing group of one value adds nothing; two values add one byte.
TEST(InlineImageTextTest, DecoderTable)
{
    const DecodeCase cases[] = {
        {"AAD//w==", {0x00, 0x00, 0xFF, 0xFF}},
        {"TWFu", {'M', 'a', 'n'}},
        {"TW=Fu", {'M'}},           // "=" third ends
        {"TWF=u", {'M', 'a'}},      // "=" fourth ends
        {"=TWFu", {'M', 'a', 'n'}},  // "=" first is skipped
        {"T=WFu", {'M', 'a', 'n'}},  // "=" second is skipped
        {"T W\nF\x80u", {'M', 'a', 'n'}},
        {"T\xC3\xA9WFu", {'M', 'a', 'n'}},  // bytes of 128 and above are skipped
        {"TWFuT", {'M', 'a', 'n'}},          // a lone first value adds nothing
        {"TWFuTW", {'M', 'a', 'n', 'M'}},
        {"", {}},
        {"====", {}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(Zan::DecodeBase64(c.text), c.bytes) << c.text;
}

// The last group is padded with '=' to four characters: four bytes give eight characters ending in
// "==".
TEST(InlineImageTextTest, EncoderPadsToFour)
{
    const std::uint8_t bytes[] = {'M', 'a', 'n', 'M'};
    EXPECT_EQ(Zan::EncodeBase64(bytes, 4), "TWFuTQ==");
    EXPECT_EQ(Zan::EncodeBase64(bytes, 3), "TWFu");
    EXPECT_EQ(Zan::EncodeBase64(bytes, 2), "TWE=");
    EXPECT_EQ(Zan::EncodeBase64(bytes, 0), "");
}

// In "1,1,21,AAD//w==" the fields are width, height, format and data. The four decoded bytes fill
// the texture, and GetTextureData gives the same text back.
TEST_F(DescriptorTest, InlineTextMakesTheTextureAndComesBack)
{
    TextureResourceInfo info;
    ASSERT_TRUE(info.SetTextureData("1,1,21,AAD//w=="));
    ASSERT_TRUE(info.HoldsTexture());
    EXPECT_EQ(CpuTextureGraphics::TextureOf(info.texture)->bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(info.GetWidth(), 1u);
    EXPECT_EQ(info.format, 21u);
    EXPECT_STREQ(info.GetTextureData(), "1,1,21,AAD//w==");
}

// A text missing a field, or null, fails and keeps the texture and width 2 from the last good
// call.
TEST_F(DescriptorTest, MalformedInlineTextChangesNothing)
{
    TextureResourceInfo info;
    ASSERT_TRUE(info.SetTextureData("2,1,21,AAD//w=="));
    for (const char* text : {"", "2,1,21", "2,1", "AAD//w=="}) {
        EXPECT_FALSE(info.SetTextureData(text)) << text;
        EXPECT_EQ(info.GetWidth(), 2u) << text;
        EXPECT_TRUE(info.HoldsTexture()) << text;
    }
    EXPECT_FALSE(info.SetTextureData(nullptr));
}

// At format 21 a 2x2 level holds 16 bytes here: the four decoded 0xFF bytes come first and the
// rest stay zero. Longer data is cut to the level size, 4 bytes for 1x1.
TEST_F(DescriptorTest, ShortDataLeavesZeros)
{
    TextureResourceInfo info;
    ASSERT_TRUE(info.SetTextureData("2,2,21,/////w=="));
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CpuTextureGraphics::TextureOf(info.texture)->bytes, expected);
    // Decoded bytes beyond the level are not written.
    ASSERT_TRUE(info.SetTextureData("1,1,21,AAD//wAAAAAAAAAA"));
    EXPECT_EQ(CpuTextureGraphics::TextureOf(info.texture)->bytes.size(), 4u);
}

// Well-formed text whose size cannot be made (a zero width, a negative or huge size) still answers
// true, but it leaves no texture and GetTextureData returns empty.
TEST_F(DescriptorTest, TextWhoseTextureCannotBeMadeAnswersTrueWithoutOne)
{
    TextureResourceInfo info;
    EXPECT_TRUE(info.SetTextureData("0,1,21,AAD//w=="));
    EXPECT_FALSE(info.HoldsTexture());
    EXPECT_TRUE(info.SetTextureData("-5,99999999999,21,"));
    EXPECT_FALSE(info.HoldsTexture());
    EXPECT_STREQ(info.GetTextureData(), "");
}

// A level of w x h texels takes at least w x h / 2 bytes in any format: text that carries less
// makes no texture, however large a one it names.
TEST_F(DescriptorTest, TextMakesNoTextureLargerThanItsDataCarries)
{
    const struct {
        const char* text;
        bool made;
    } cases[] = {
        {"3033,3313,{031)\xAC,3", false},  // 18 bytes naming a texture of 40 MB
        {"4096,4096,21,AAAA", false},
        {"4,2,21,AAAA", false},             // 3 bytes for 8 texels
        {"4,2,21,AAAAAA==", true},          // 4 bytes for 8 texels
        {"2,2,21,AAAA", true},
    };
    // Each case first holds a good 1x1 texture, so a refused text must also drop it, bringing the
    // width to 0. "AAAA" decodes to 3 bytes, one short of the 4 that 4x2 needs.
    for (const auto& c : cases) {
        TextureResourceInfo info;
        ASSERT_TRUE(info.SetTextureData("1,1,21,AAD//w==")) << c.text;
        EXPECT_TRUE(info.SetTextureData(c.text)) << c.text;
        EXPECT_EQ(info.HoldsTexture(), c.made) << c.text;
        if (!c.made) {
            EXPECT_EQ(info.GetWidth(), 0u) << c.text;
            EXPECT_STREQ(info.GetTextureData(), "") << c.text;
        }
    }
}

struct CandidateCase {
    const char* name;
    const char* path;
    const char* base;
    std::vector<std::string> files;
    std::vector<std::string> asked;
    bool loads;
};

// Load(base, force) tries the named file, then the .dds, .png and .bmp siblings, and last the bare
// stem. The stem is cut only at a dot after the last separator, so ui.old/title keeps its folder
// name. Paths that climb with .. and absolute paths outside the game folder are refused before
// anything is asked.
TEST_F(DescriptorTest, CandidatesInOrder)
{
    const CandidateCase cases[] = {
        {"named file first", "title.png", "data", {"data/title.dds", "data/title.png"}, {"data/title.png"}, true},
        {"dds when alone", "title.png", "data", {"data/title.dds"}, {"data/title.png", "data/title.dds"}, true},
        {"bmp last but one",
         "title.png",
         "data",
         {"data/title.bmp"},
         {"data/title.png", "data/title.dds", "data/title.png", "data/title.bmp"},
         true},
        {"stem in a folder name",
         "ui.old/title",
         "data",
         {},
         {"data/ui.old/title", "data/ui.old/title.dds", "data/ui.old/title.png", "data/ui.old/title.bmp",
          "data/ui.old/title"},
         false},
        {"base ending in a separator", "a.png", "dir/", {"dir/a.png"}, {"dir/a.png"}, true},
        {"backslash base", "a.png", "dir\\sub", {}, {"dir/sub/a.png", "dir/sub/a.dds", "dir/sub/a.png",
                                                      "dir/sub/a.bmp", "dir/sub/a"}, false},
        {"parent folders refused on disk", "..\\secret.png", "data", {"data/../secret.png"}, {}, false},
        {"absolute outside the game folder refused", "/etc/a.png", nullptr, {"/etc/a.png"}, {}, false},
    };
    for (const CandidateCase& c : cases) {
        // Both maps are cleared so no case sees the files or requests of the one before.
        graphics_.files.clear();
        graphics_.loads.clear();
        for (const std::string& file : c.files)
            graphics_.files[file] = {4, 2};
        TextureResourceInfo info;
        info.stFilePath = c.path;
        EXPECT_EQ(info.Load(c.base, true), c.loads) << c.name;
        EXPECT_EQ(graphics_.loads, c.asked) << c.name;
        if (c.loads) {
            EXPECT_EQ(info.GetWidth(), 4u) << c.name;
            EXPECT_EQ(info.GetHeight(), 2u) << c.name;
        }
    }
}

// With an empty base, the relative path is made absolute under the current folder, and that
// absolute path is the first one asked.
TEST_F(DescriptorTest, EmptyBaseTriesTheAbsolutePathInsideTheGameFolder)
{
    const std::string cwd = std::filesystem::current_path().lexically_normal().string();
    graphics_.files[cwd + "/img/a.png"] = {8, 8};
    TextureResourceInfo info;
    info.stFilePath = "img\\a.png";
    EXPECT_TRUE(info.Load("", true));
    ASSERT_FALSE(graphics_.loads.empty());
    EXPECT_EQ(graphics_.loads.front(), cwd + "/img/a.png");
}

// Without force, a descriptor that already holds a texture asks for nothing but still resolves its
// new path. With force, the load is done again and a missing file drops the texture. Unload then
// answers false, and the width from the earlier texture stays 4.
TEST_F(DescriptorTest, HeldTextureWithoutForceAsksNothing)
{
    graphics_.files["data/a.png"] = {4, 4};
    TextureResourceInfo info;
    info.stFilePath = "a.png";
    ASSERT_TRUE(info.Load("data", false));
    graphics_.loads.clear();
    info.stFilePath = "b.png";
    EXPECT_TRUE(info.Load("data", false));
    EXPECT_TRUE(graphics_.loads.empty());
    EXPECT_EQ(info.stFilePath, "data/b.png");  // still resolved
    // With force a missing file leaves no texture.
    EXPECT_FALSE(info.Load("data", true));
    EXPECT_FALSE(info.HoldsTexture());
    EXPECT_FALSE(info.Unload());
    EXPECT_EQ(info.GetWidth(), 4u);  // sizes stay
}

// ResizeBuffer zero-fills new vertices and indices, and shrinking keeps the leading elements, so 5
// and 9 survive the cut to 1,1. Load answers true for this path, and Unload empties both buffers.
TEST(IFSResourceInfoTest, ResizeAndUnload)
{
    Zan::IFSResourceInfo info;
    ASSERT_TRUE(info.ResizeBuffer(4, 6));
    EXPECT_EQ(info.vertices.size(), 4u);
    EXPECT_EQ(info.indices, std::vector<std::uint32_t>(6, 0));
    for (const auto& vertex : info.vertices)
        EXPECT_TRUE(vertex.x == 0 && vertex.y == 0 && vertex.z == 0);
    info.vertices[0].x = 5;
    info.indices[0] = 9;
    info.ResizeBuffer(1, 1);
    EXPECT_EQ(info.vertices[0].x, 5);
    EXPECT_EQ(info.indices[0], 9u);
    EXPECT_TRUE(info.Load("whatever", true));
    EXPECT_TRUE(info.Unload());
    EXPECT_TRUE(info.vertices.empty() && info.indices.empty());
}

}  // namespace
