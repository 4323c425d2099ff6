/*
 * Tests FileFinder listing on two sources: directories inside an opened PackageFileSystem and real
 * folders on disk when no archives are given. FindAll drives FindFirst and then FindNext until it
 * returns false, collecting each current name, and then checks that the finder stays finished.
 * Results come back sorted and only name entries directly inside the directory. The optional
 * pattern must match the whole file name. Invalid patterns, and patterns that run away while
 * matching, throw std::regex_error from FindFirst.
 */
#include "core/files/FileFinder.h"

#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

using Fixture::Member;

std::vector<std::string> FindAll(GX4::PackageFileSystem* archives, const char* directory, const char* pattern)
{
    std::vector<std::string> found;
    GX4::FileFinder finder;
    for (bool more = GX4::FileFinder::FindFirst(archives, finder, directory, pattern); more;
         more = GX4::FileFinder::FindNext(finder))
        found.push_back(finder.current);
    // Once the listing has ended, another FindNext must still return false.
    EXPECT_FALSE(GX4::FileFinder::FindNext(finder));
    return found;
}

// 表 in code page 932: its second byte is a backslash.
const std::string kHyouFolder = "data/\x95\x5C";

class FileFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members are given out of order so that the sorted results prove FindFirst sorts
        // them; a.rep.bak tests whole-name matching, and sub/c.rep tests that subfolders are not
        // entered.
        Fixture::WriteArchive(folder.File("a.pak"),
                              {Member("data/actor/b.rep", "b"), Member("data/actor/a.rep", "a"),
                               Member("data/actor/a.rep.bak", "x"), Member("data/actor/sub/c.rep", "c"),
                               Member(kHyouFolder + "/x.rep", "x")});
        // Only the public half of the test key is needed to open the archive.
        ASSERT_TRUE(archives.Open(folder.File("a.pak"), &Fixture::TestKey().publicKey));
    }

    Fixture::TempFolder folder;
    GX4::PackageFileSystem archives;
};

TEST_F(FileFinderTest, ArchiveDirectories)
{
    struct Case {
        const char* directory;
        const char* pattern;
        std::vector<std::string> found;
    };
    // Results keep the separator style of the directory as it was passed, so a backslash directory
    // yields backslash paths. "data" lists nothing because it holds only folders, and "a\\.rep"
    // skips a.rep.bak because the whole name must match.
    const Case cases[] = {
        {"data/actor", nullptr, {"data/actor/a.rep", "data/actor/a.rep.bak", "data/actor/b.rep"}},
        {"data\\actor\\", nullptr, {"data\\actor\\a.rep", "data\\actor\\a.rep.bak", "data\\actor\\b.rep"}},
        {"data/actor", ".*\\.rep", {"data/actor/a.rep", "data/actor/b.rep"}},
        {"data/actor", "a\\.rep", {"data/actor/a.rep"}},
        {"data/actor", "z.*", {}},
        {"data/actor/sub", nullptr, {"data/actor/sub/c.rep"}},
        {"data", nullptr, {}},
        {"data/none", nullptr, {}},
        {kHyouFolder.c_str(), nullptr, {kHyouFolder + "/x.rep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " " + (c.pattern ? c.pattern : "(none)"));
        EXPECT_EQ(FindAll(&archives, c.directory, c.pattern), c.found);
    }
}

TEST_F(FileFinderTest, ArchiveDirectoryIsNotLookedForOnTheDisk)
{
    std::filesystem::create_directory(folder.Path() / "disk");
    Fixture::WriteFile(folder.File("disk/a.txt"), {});
    // Once archives are given, a disk folder path is looked up only in them, so a real folder with
    // a file still gives nothing.
    EXPECT_TRUE(FindAll(&archives, folder.File("disk").c_str(), nullptr).empty());
}

// With no archives the search reads the disk; the folder inner.rep matches ".*\\.rep" by name but
// is left out, and notes.txt is excluded by the pattern.
TEST_F(FileFinderTest, DiskFolders)
{
    const auto root = folder.Path() / "replays";
    std::filesystem::create_directories(root / "inner.rep");
    for (const char* name : {"b.rep", "a.rep", "a.rep.bak", "notes.txt"})
        Fixture::WriteFile((root / name).string(), {});
    const std::string dir = root.string();
    // With no trailing separator the finder adds a backslash; with a trailing "/" it keeps that
    // separator.
    EXPECT_EQ(FindAll(nullptr, dir.c_str(), ".*\\.rep"), (std::vector<std::string>{dir + "\\a.rep", dir + "\\b.rep"}));
    // Four files are found and the inner.rep folder is not counted.
    EXPECT_EQ(FindAll(nullptr, (dir + "/").c_str(), nullptr).size(), 4u);
    EXPECT_EQ(FindAll(nullptr, (dir + "/").c_str(), "notes.txt"), (std::vector<std::string>{dir + "/notes.txt"}));
    EXPECT_TRUE(FindAll(nullptr, (dir + "/missing").c_str(), nullptr).empty());
    // A file named as the directory yields no entries.
    EXPECT_TRUE(FindAll(nullptr, (dir + "/a.rep").c_str(), nullptr).empty());
    // A folder named 表 (UTF-8 on the disk, 95 5C in code page 932) gets its separator.
    std::filesystem::create_directories(root / "\u8868");
    Fixture::WriteFile((root / "\u8868" / "x.rep").string(), {});
    EXPECT_EQ(FindAll(nullptr, (dir + "/\x95\x5C").c_str(), nullptr),
              (std::vector<std::string>{dir + "/\x95\x5C\\x.rep"}));
}

TEST_F(FileFinderTest, InvalidPatternThrows)
{
    GX4::FileFinder finder;
    // The pattern is compiled in FindFirst, so a malformed one throws before any entry is read.
    EXPECT_THROW(GX4::FileFinder::FindFirst(&archives, finder, "data/actor", "(["), std::regex_error);
}

TEST_F(FileFinderTest, RunawayPatternThrowsInsteadOfMatchingForEver)
{
    // Each further 'a' doubles the ways a backtracking matcher tries.
    const std::string name(40, 'a');
    Fixture::WriteArchive(folder.File("b.pak"), {Member("data/runaway/" + name, "x")});
    GX4::PackageFileSystem runaway;
    ASSERT_TRUE(runaway.Open(folder.File("b.pak"), &Fixture::TestKey().publicKey));
    std::filesystem::create_directory(folder.Path() / "disk");
    Fixture::WriteFile(folder.File("disk/" + name), {});
    GX4::FileFinder finder;
    // The 40 'a's with no 'c' force exhaustive backtracking, and both the archive and the disk
    // search must give up with an error.
    EXPECT_THROW(GX4::FileFinder::FindFirst(&runaway, finder, "data/runaway", "(a|aa)*c"), std::regex_error);
    EXPECT_THROW(GX4::FileFinder::FindFirst(nullptr, finder, folder.File("disk").c_str(), "(a|aa)*c"),
                 std::regex_error);
    // Without the trailing 'c' the same text matches at once, so only runaway matches are refused.
    EXPECT_EQ(FindAll(&runaway, "data/runaway", "(a|aa)*"), (std::vector<std::string>{"data/runaway/" + name}));
}

}  // namespace
