#include "host/text/LoosePath.h"
#include "host/text/TextCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(TextCodec, RoundTripsJapanese)
{
    // "あ" is 82 A0 in code page 932; "～" (FF5E) only maps under CP932, not SHIFT_JIS.
    const std::string cp932 = "\x82\xA0" "abc\x81\x60";
    const std::string utf8 = Host::Cp932ToUtf8(cp932);
    EXPECT_EQ(utf8, "\xE3\x81\x82" "abc\xEF\xBD\x9E");
    EXPECT_EQ(Host::Utf8ToCp932(utf8), cp932);
}

TEST(TextCodec, BadInputBecomesQuestionMarks)
{
    EXPECT_EQ(Host::Cp932ToUtf8("a\x82"), "a?");
    EXPECT_EQ(Host::Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b");
}

class LoosePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("vireo-loose-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Data" / "Script");
        std::ofstream(root_ / "Data" / "Script" / "Boot.nut") << "x";
        std::ofstream(root_ / "Data" / "b.txt") << "x";
        std::ofstream(root_ / "Data" / "a.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(LoosePathTest, ResolvesBackslashesAndCase)
{
    const std::string given = root_.string() + "\\data\\script\\boot.NUT";
    EXPECT_EQ(Host::MapLoosePath(given), (root_ / "Data" / "Script" / "Boot.nut").string());
    // A missing file keeps the name as given (with '/' separators).
    EXPECT_EQ(Host::MapLoosePath(root_.string() + "\\nope\\x"), root_.string() + "/nope/x");
}

TEST_F(LoosePathTest, ListsSortedByName)
{
    const auto entries = Host::ListDirectory(root_.string() + "/data");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Script");
    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "a.txt");
    EXPECT_EQ(entries[2].name, "b.txt");
    EXPECT_TRUE(Host::ListDirectory(root_.string() + "/missing").empty());
}

}  // namespace
