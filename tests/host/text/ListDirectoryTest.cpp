// A listing names only files it can open: an entry whose name code page 932 cannot spell (é, ß,
// Korean, an emoji) or whose spelling would read as another name (a backslash byte is a
// separator in a data name) is left out, said once on standard error; every name it gives opens
// the very file it was listed for.

#include "host/text/LoosePath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ListedCase {
    const char* label;
    std::string diskName;                 // UTF-8, as the system spells it
    std::optional<std::string> listedAs;  // code page 932; nothing when it is left out
};

const ListedCase kCases[] = {
    {"Plain", "plain.csv", std::string("plain.csv")},
    {"QuestionMark", "?.csv", std::string("?.csv")},
    {"KatakanaA", "ア.csv", std::string("\x83\x41.csv")},
    {"SecondByteBackslash", "表ソ能.csv", std::string("\x95\x5C\x83\x5C\x94\x5C.csv")},
    {"SecondByteBar", "ポ.csv", std::string("\x83\x7C.csv")},
    {"HalfWidthKatakana", "ｱ.csv", std::string("\xB1.csv")},
    {"Accented", "é.csv", std::nullopt},
    {"SharpS", "ß.csv", std::nullopt},
    {"Korean", "한.csv", std::nullopt},
    {"Emoji", "😀.csv", std::nullopt},
    {"Backslash", "a\\b.csv", std::nullopt},
    {"NotUtf8", "\xff\xfe.csv", std::nullopt},
};

class ListDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("vireo-listing-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const ListedCase& c : kCases)
            std::ofstream(folder_ / c.diskName) << c.label;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The folder as scripts name it (its path is plain ASCII).
    std::string Folder() const { return folder_.string(); }

    fs::path folder_;
};

std::string ContentOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ListDirectoryTest, ListsOnlyNamesThatOpenTheirOwnFile)
{
    ::testing::internal::CaptureStderr();
    const std::vector<Host::DirectoryEntry> entries = Host::ListDirectory(Folder());
    const std::vector<Host::DirectoryEntry> again = Host::ListDirectory(Folder() + "/");
    const std::string said = ::testing::internal::GetCapturedStderr();

    for (const ListedCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const auto listed = std::find_if(entries.begin(), entries.end(), [&](const Host::DirectoryEntry& e) {
            return c.listedAs && e.name == *c.listedAs;
        });
        EXPECT_EQ(listed != entries.end(), c.listedAs.has_value());
    }
    std::size_t expected = 0;
    for (const ListedCase& c : kCases)
        expected += c.listedAs ? 1 : 0;
    EXPECT_EQ(entries.size(), expected);
    // Each listed name reads the file it was listed for, and no other.
    for (const Host::DirectoryEntry& entry : entries) {
        const std::optional<std::string> disk = Host::MapLoosePath(Folder() + "/" + entry.name);
        ASSERT_TRUE(disk.has_value()) << entry.name;
        const auto c = std::find_if(std::begin(kCases), std::end(kCases),
                                    [&](const ListedCase& k) { return k.listedAs && *k.listedAs == entry.name; });
        ASSERT_NE(c, std::end(kCases)) << entry.name;
        EXPECT_EQ(ContentOf(*disk), c->label) << entry.name;
    }
    EXPECT_EQ(again.size(), entries.size());
    // Said once for the folder, with the count, however often and by whatever name it is listed.
    EXPECT_NE(said.find("6 name(s) left out"), std::string::npos) << said;
    EXPECT_EQ(said.find("left out", said.find("left out") + 1), std::string::npos) << said;
}

}  // namespace
