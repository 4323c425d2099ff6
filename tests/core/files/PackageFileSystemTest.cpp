/*
 * Tests the archive index: opening signed archives written by the fixture, finding members under
 * many path spellings, listing directory names, and keeping nothing from an archive that is
 * refused. An archive opened later overrides the paths of earlier ones, and within one index the
 * later entry of a path replaces the earlier. The corrupted cases must leave no entries or archive
 * names behind: wrong key, bad padding, counts or name-stream lengths larger than the file, and
 * members ending past it. The parameterised suites cover game folders that code page 932 can or
 * cannot spell, and the many forms a directory name may be written in.
 */
#include "core/files/PackageFileSystem.h"

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PathHash.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace {

using Fixture::Bytes;
using Fixture::Member;
using Fixture::TestKey;

// Returns the whole member as text, or "<missing>" when it cannot be opened. No read is made for
// an empty member.
std::string ReadMember(GX4::PackageFileSystem& archives, const std::string& path)
{
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage(path.c_str(), &archives))
        return "<missing>";
    std::string text(reader.GetSize(), '\0');
    if (!text.empty())
        reader.Read(text.data(), static_cast<std::uint32_t>(text.size()));
    return text;
}

std::vector<std::string> Names(const GX4::PackageFileSystem& archives, const char* directory)
{
    GX4::PackageFileSystem::NameIterator first, last;
    if (!archives.FindDirectory(directory, first, last))
        return {"<none>"};
    return std::vector<std::string>(first, last);
}

class PackageFileSystemTest : public ::testing::Test {
protected:
    // Every archive in this fixture is checked against the test key's public half.
    bool Open(const std::string& path) { return archives.Open(path, &TestKey().publicKey); }

    Fixture::TempFolder folder;
    GX4::PackageFileSystem archives;
};

TEST_F(PackageFileSystemTest, OpensWhatTheBuilderWrote)
{
    const Bytes big = Fixture::PseudoRandomBytes(100000, 7);
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/script/boot.nut", "print(1)"), Member("data/big.bin", big),
                                                 Member("top.txt", "top")});
    ASSERT_TRUE(Open(folder.File("a.pak")));
    ASSERT_EQ(archives.Entries().size(), 3u);
    const GX4::PackageEntry* boot = archives.FindEntry("data/script/boot.nut");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->size, 8u);
    // archive is the position of the archive in opening order, here 0 for the first.
    EXPECT_EQ(boot->archive, 0u);
    EXPECT_EQ(boot->pathHash, GX4::HashPath(std::string("data/script/boot.nut")));
    const std::string text = "print(1)";
    EXPECT_EQ(boot->contentHash, GX4::HashBytes(text.data(), text.data() + text.size()));
    // The lookup ignores letter case and accepts backslashes.
    EXPECT_EQ(ReadMember(archives, "DATA\\Script\\Boot.nut"), text);
    EXPECT_EQ(ReadMember(archives, "data/big.bin"), std::string(big.begin(), big.end()));
    EXPECT_EQ(ReadMember(archives, "top.txt"), "top");
    // A directory lists only its own files: "data" gives big.bin, not the script subfolder or what
    // it holds.
    EXPECT_EQ(Names(archives, "data"), (std::vector<std::string>{"big.bin"}));
    EXPECT_EQ(Names(archives, "data/script/"), (std::vector<std::string>{"boot.nut"}));
    EXPECT_EQ(archives.FindEntry("data/none.txt"), nullptr);
}

TEST_F(PackageFileSystemTest, WrongKeyFailsAtTheFirstBlockAndAddsNothing)
{
    Fixture::WriteArchive(folder.File("a.pak"), {Member("x.txt", "x")}, Fixture::OtherKey());
    // The archive is refused at its first block, and not even its name is kept.
    EXPECT_FALSE(Open(folder.File("a.pak")));
    EXPECT_TRUE(archives.Entries().empty());
    EXPECT_TRUE(archives.ArchiveNames().empty());
}

TEST_F(PackageFileSystemTest, BadlyPaddedBlocksAreRejected)
{
    struct Case {
        const char* name;
        std::size_t padding;
        std::uint8_t first, type;
    };
    const Case cases[] = {{"seven FF bytes", 7, 0x00, 0x01}, {"non-zero first byte", 8, 0x01, 0x01},
                          {"block type 2", 8, 0x00, 0x02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The archive is rewritten for each case before its first block is replaced.
        const std::string path = Fixture::WriteArchive(folder.File("bad.pak"), {Member("x.txt", "x")});
        // The header block: D = 0, padded the wrong way.
        Bytes block(64, 0);
        block[0] = c.first;
        block[1] = c.type;
        for (std::size_t i = 0; i < c.padding; ++i)
            block[2 + i] = 0xFF;
        Bytes archive = Fixture::ReadFile(path);
        const Bytes signed_ = GX4::Tools::SignIndexBlock(TestKey(), block);
        // BlockOffset(0) is the file position of the first index record.
        std::copy(signed_.begin(), signed_.end(), archive.begin() + Fixture::BlockOffset(0));
        Fixture::WriteFile(path, archive);
        EXPECT_FALSE(Open(path));
        EXPECT_TRUE(archives.Entries().empty());
    }
}

TEST_F(PackageFileSystemTest, NotAnArchive)
{
    // A few header-like bytes do not make an archive. A missing file and a null name also fail.
    Fixture::WriteFile(folder.File("text.pak"), Bytes{'G', 'X', 'P', 'Q', 1});
    EXPECT_FALSE(Open(folder.File("text.pak")));
    EXPECT_FALSE(Open(folder.File("missing.pak")));
    EXPECT_FALSE(archives.Open(nullptr));
}

TEST_F(PackageFileSystemTest, SecondArchiveOverridesAPath)
{
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/x.txt", "first"), Member("data/only-a.txt", "a")});
    Fixture::WriteArchive(folder.File("b.pak"), {Member("data/x.txt", "second"), Member("data/only-b.txt", "b")});
    ASSERT_TRUE(Open(folder.File("a.pak")));
    ASSERT_TRUE(Open(folder.File("b.pak")));
    EXPECT_EQ(ReadMember(archives, "data/x.txt"), "second");
    // The overriding entry now points into the second archive, and the names found in only one
    // archive still resolve.
    EXPECT_EQ(archives.FindEntry("data/x.txt")->archive, 1u);
    EXPECT_EQ(ReadMember(archives, "data/only-a.txt"), "a");
    EXPECT_EQ(ReadMember(archives, "data/only-b.txt"), "b");
    EXPECT_EQ(archives.ArchiveNames().size(), 2u);
}

TEST_F(PackageFileSystemTest, LastEntryOfOneIndexWins)
{
    // "x.txt" and "X.TXT" are one path once case is folded, so one entry remains, holding the
    // later content.
    Fixture::WriteArchive(folder.File("a.pak"), {Member("x.txt", "old"), Member("X.TXT", "new")});
    ASSERT_TRUE(Open(folder.File("a.pak")));
    EXPECT_EQ(archives.Entries().size(), 1u);
    EXPECT_EQ(ReadMember(archives, "x.txt"), "new");
}

TEST_F(PackageFileSystemTest, DirectoryNamesMergeSortedWithoutDuplicates)
{
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/c.txt", "c"), Member("data/a.txt", "a")});
    Fixture::WriteArchive(folder.File("b.pak"),
                          {Member("data/b.txt", "b"), Member("data/a.txt", "a2"), Member("data/B.txt", "B")});
    ASSERT_TRUE(Open(folder.File("a.pak")));
    ASSERT_TRUE(Open(folder.File("b.pak")));
    // Listings merge across archives in byte order, so upper-case "B.txt" comes before the
    // lower-case names. "a.txt", found in both archives, is listed once, while "B.txt" and "b.txt"
    // are both kept as written.
    EXPECT_EQ(Names(archives, "data"), (std::vector<std::string>{"B.txt", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Names(archives, "DATA\\"), Names(archives, "data"));
}

TEST_F(PackageFileSystemTest, WithoutDirectoriesMembersOpenButNothingIsListed)
{
    // The last argument writes the archive without directory records.
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/a.txt", "a")}, TestKey(), false);
    ASSERT_TRUE(Open(folder.File("a.pak")));
    EXPECT_EQ(ReadMember(archives, "data/a.txt"), "a");
    EXPECT_EQ(Names(archives, "data"), (std::vector<std::string>{"<none>"}));
}

TEST_F(PackageFileSystemTest, NoMembersIsRefused)
{
    Fixture::WriteArchive(folder.File("empty.pak"), std::vector<Fixture::ArchiveMember>{});
    EXPECT_FALSE(Open(folder.File("empty.pak")));
}

TEST_F(PackageFileSystemTest, ArchiveFailingPartWayKeepsNothing)
{
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/a.txt", "a")});
    const std::string bad =
        Fixture::WriteArchive(folder.File("b.pak"), {Member("data/a.txt", "b"), Member("data/new.txt", "n")});
    // Spoil the key block of the last member.
    Bytes archive = Fixture::ReadFile(bad);
    // Laying out the same members again gives the number of index records, which locates the last
    // block. Flipping one bit in it breaks its signature.
    const auto layout = GX4::Tools::LayOutArchive({Member("data/a.txt", "b"), Member("data/new.txt", "n")}, 64);
    archive[Fixture::BlockOffset(layout.indexRecords.size() - 1) + 10] ^= 0x40;
    Fixture::WriteFile(bad, archive);

    ASSERT_TRUE(Open(folder.File("a.pak")));
    EXPECT_FALSE(Open(bad));
    // Only the first archive remains. Its "data/a.txt" is not overridden, and "new.txt" is neither
    // found nor listed.
    EXPECT_EQ(archives.ArchiveNames().size(), 1u);
    EXPECT_EQ(archives.Entries().size(), 1u);
    EXPECT_EQ(ReadMember(archives, "data/a.txt"), "a");
    EXPECT_EQ(Names(archives, "data"), (std::vector<std::string>{"a.txt"}));
}

TEST_F(PackageFileSystemTest, MemberOutsideTheFileIsRefused)
{
    const std::string path = Fixture::WriteArchive(folder.File("a.pak"), {Member("a.txt", "abcdef")});
    Bytes archive = Fixture::ReadFile(path);
    // Dropping the final byte leaves the last member ending past the end of the file.
    archive.pop_back();
    Fixture::WriteFile(path, archive);
    EXPECT_FALSE(Open(path));
    EXPECT_TRUE(archives.Entries().empty());
}

TEST_F(PackageFileSystemTest, CountsBeyondTheFileAreRefused)
{
    // Index records: D, then F, then three blocks per member. Claim absurd counts.
    struct Case {
        const char* name;
        std::size_t record;
        std::uint32_t value;
    };
    // Record 0 holds the directory count and record 1 the file count. Both 0x7FFFFFFF and 2, for
    // an archive with one member, claim more records than the file holds.
    const Case cases[] = {{"directory count", 0, 0xFFFFFFFFu}, {"file count", 1, 0x7FFFFFFFu}, {"file count", 1, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = GX4::Tools::LayOutArchive({Member("a.txt", "a")}, 64, false);
        // The count is the first 32-bit field of its record.
        GX4::StoreU32(layout.indexRecords[c.record].data(), c.value);
        EXPECT_FALSE(Open(Fixture::WriteArchive(folder.File("a.pak"), layout)));
        EXPECT_TRUE(archives.Entries().empty());
    }
}

TEST_F(PackageFileSystemTest, ShortNameStreamListsWhatItHolds)
{
    auto layout = GX4::Tools::LayOutArchive({Member("data/a.txt", "a"), Member("data/b.txt", "b")}, 64);
    // Record 1 is the one directory: claim five names where the stream holds two.
    GX4::StoreU32(layout.indexRecords[1].data() + 4, 5);
    ASSERT_TRUE(Open(Fixture::WriteArchive(folder.File("a.pak"), layout)));
    EXPECT_EQ(Names(archives, "data"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(PackageFileSystemTest, BrokenOffNameStreamListsTheNamesItProduced)
{
    std::vector<Fixture::ArchiveMember> members;
    std::vector<std::string> all;
    for (int i = 0; i < 200; ++i) {
        // 7919 and 100,003 share no factor, so the 200 numbers are distinct and come out of order,
        // which the sort below puts right.
        const std::string name = "file" + std::to_string(i * 7919 % 100003) + ".txt";
        members.push_back(Member("data/" + name, "x", false));
        all.push_back(name);
    }
    std::sort(all.begin(), all.end());
    auto layout = GX4::Tools::LayOutArchive(members, 64);
    // Record 2 is the names record: keep only half of the packed stream.
    const std::uint32_t packedSize = GX4::LoadU32(layout.indexRecords[2].data());
    // The first field of the names record is the packed stream's size. Halving it cuts the stream
    // short, so the listing is a non-empty prefix of the sorted names.
    GX4::StoreU32(layout.indexRecords[2].data(), packedSize / 2);
    ASSERT_TRUE(Open(Fixture::WriteArchive(folder.File("a.pak"), layout)));
    const std::vector<std::string> listed = Names(archives, "data");
    EXPECT_GT(listed.size(), 0u);
    EXPECT_LT(listed.size(), all.size());
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), all.begin()));
}

TEST_F(PackageFileSystemTest, NameStreamLongerThanItsBlocksIsRefused)
{
    auto layout = GX4::Tools::LayOutArchive({Member("data/a.txt", "a")}, 64);
    // Record 2 is the names record: C larger than M half-blocks.
    GX4::StoreU32(layout.indexRecords[2].data(), 1000);
    EXPECT_FALSE(Open(Fixture::WriteArchive(folder.File("a.pak"), layout)));
}

TEST_F(PackageFileSystemTest, PathForms)
{
    Fixture::WriteArchive(folder.File("vireo.pak"), {Member("data/a.txt", "a")});
    Fixture::CurrentDirectory here(folder.Path());
    ASSERT_TRUE(Open("vireo.pak"));
    // An archive opened by bare name has no relative base. Its absolute base is the current
    // directory plus one separator.
    EXPECT_EQ(archives.RelativeBaseLength(), 0u);
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(archives.AbsoluteBaseLength(), cwd.size() + 1);

    struct Case {
        std::string path;
        bool foundAsCString, foundAsString;
    };
    // The C-string lookup accepts a ".\\" prefix, even before forward slashes, but not "./". The
    // std::string lookup accepts both prefixes, and both find the absolute spelling.
    const Case cases[] = {
        {"data/a.txt", true, true},
        {"./data/a.txt", false, true},
        {".\\data\\a.txt", true, true},
        {".\\data/a.txt", true, true},
        {cwd + "/data/a.txt", true, true},
        {"data/b.txt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archives.FindEntry(c.path.c_str()) != nullptr, c.foundAsCString);
        EXPECT_EQ(archives.FindEntry(c.path) != nullptr, c.foundAsString);
    }
    // A null or empty path has key 0.
    EXPECT_EQ(archives.PathKey(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(archives.PathKey(""), 0u);
}

TEST_F(PackageFileSystemTest, BaseLengthsComeFromThePathAsGiven)
{
    std::filesystem::create_directory(folder.Path() / "sub");
    Fixture::WriteArchive(folder.File("sub/vireo.pak"), {Member("data/a.txt", "a")});
    Fixture::CurrentDirectory here(folder.Path());
    ASSERT_TRUE(Open("sub/vireo.pak"));
    // "sub/" is 4 characters, and the absolute base adds the current directory and a separator in
    // front of it.
    EXPECT_EQ(archives.RelativeBaseLength(), 4u);
    EXPECT_EQ(archives.AbsoluteBaseLength(), std::filesystem::current_path().string().size() + 1 + 4);
    // The string form drops the archive's folder from every path.
    EXPECT_NE(archives.FindEntry(std::string("sub/data/a.txt")), nullptr);
    EXPECT_NE(archives.FindEntry(".\\sub\\data\\a.txt"), nullptr);
}

TEST_F(PackageFileSystemTest, MembersStayInTheOpenedFileAfterTheCurrentDirectoryChanges)
{
    std::filesystem::create_directory(folder.Path() / "elsewhere");
    Fixture::WriteArchive(folder.File("vireo.pak"), {Member("data/a.txt", "the right file")});
    Fixture::WriteArchive(folder.File("elsewhere/vireo.pak"), {Member("data/a.txt", "the wrong file")});
    {
        Fixture::CurrentDirectory here(folder.Path());
        ASSERT_TRUE(Open("vireo.pak"));
    }
    Fixture::CurrentDirectory there(folder.Path() / "elsewhere");
    // The current directory now holds another vireo.pak. The read still comes from the archive
    // that was opened first.
    EXPECT_EQ(ReadMember(archives, "data/a.txt"), "the right file");
}

TEST_F(PackageFileSystemTest, ResourceDirectoriesArePrefixesOfBytes)
{
    archives.AddResourceDirectory("data/bg");
    // Adding the same prefix twice, or with backslashes and capitals, changes nothing the cases
    // below can see.
    archives.AddResourceDirectory("data/bg");
    archives.AddResourceDirectory("Data\\Sound");
    struct Case {
        const char* path;
        bool inside;
    };
    // Matching is a plain byte prefix after normalising, so "data/bgm" counts as inside "data/bg".
    // "data/b" is too short to match, and an empty path is never inside.
    const Case cases[] = {{"data/bg/a.png", true}, {"data/bgm/x.ogg", true}, {"DATA\\BG\\a.png", true},
                          {"data/b", false},       {"other/bg/a.png", false}, {"data/sound/a.wav", true},
                          {".\\data/bg/a.png", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archives.IsInResourceDirectory(c.path, std::strlen(c.path)), c.inside);
    }
}

TEST_F(PackageFileSystemTest, CloseEmptiesEverything)
{
    Fixture::WriteArchive(folder.File("a.pak"), {Member("data/a.txt", "a")});
    ASSERT_TRUE(Open(folder.File("a.pak")));
    archives.AddResourceDirectory("data");
    archives.Close();
    EXPECT_TRUE(archives.Entries().empty());
    EXPECT_TRUE(archives.Directories().empty());
    EXPECT_TRUE(archives.ArchiveNames().empty());
    // Close also forgets the resource directories.
    EXPECT_FALSE(archives.IsInResourceDirectory("data/a.txt", 10));
}

TEST(PackageFileSystemGlobal, PublishedPointer)
{
    GX4::PackageFileSystem archives;
    // The pointer starts null, and is reset to null at the end for the tests that follow.
    EXPECT_EQ(GX4::GetPackageFileSystem(), nullptr);
    GX4::SetPackageFileSystem(&archives);
    EXPECT_EQ(GX4::GetPackageFileSystem(), &archives);
    GX4::SetPackageFileSystem(nullptr);
}

}  // namespace

namespace {

// A game folder named with characters code page 932 lacks (or with a backslash, which a data
// name reads as a separator) is the system's text, never a data name: the archive opens there,
// its members stay readable after the current directory changes, and an absolute name that
// spells the folder in code page 932 finds members where one can be spelt.
struct GameFolderCase {
    const char* label;
    const char* name;                       // UTF-8
    std::optional<std::string> cp932Name;  // nothing when code page 932 cannot spell it
};

// Makes gtest print the case by its label.
void PrintTo(const GameFolderCase& c, std::ostream* out) { *out << c.label; }

class ArchiveInNamedFolderTest : public ::testing::TestWithParam<GameFolderCase> {
protected:
    Fixture::TempFolder folder;
    GX4::PackageFileSystem archives;
};

TEST_P(ArchiveInNamedFolderTest, OpensAndReadsItsMembers)
{
    const GameFolderCase& c = GetParam();
    const std::filesystem::path game = folder.Path() / c.name;
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(folder.Path() / "elsewhere");
    // The second member's path uses two-byte names whose second bytes are 0x5C and 0x7C. 0x5C is
    // the backslash byte, and it must not split the name.
    Fixture::WriteArchive((game / "vireo.pak").string(),
                          {Member("data/script/boot.nut", "boot"), Member("data/\x95\x5C/\x83\x7C.txt", "deep")});
    {
        Fixture::CurrentDirectory here(game);
        // Refusal() explains why an Open failed.
        ASSERT_TRUE(archives.Open("vireo.pak", &TestKey().publicKey)) << archives.Refusal();
        EXPECT_EQ(ReadMember(archives, "data/script/boot.nut"), "boot");
        const std::string cwd = folder.Path().string() + "/";
        // When the folder can be spelt, the absolute base is the parent path, its "/", the code
        // page 932 name and one separator, and an absolute lookup in that spelling succeeds.
        // Otherwise the absolute base is 0.
        if (c.cp932Name) {
            EXPECT_EQ(archives.AbsoluteBaseLength(), cwd.size() + c.cp932Name->size() + 1);
            EXPECT_NE(archives.FindEntry(cwd + *c.cp932Name + "/data/script/boot.nut"), nullptr);
        } else {
            EXPECT_EQ(archives.AbsoluteBaseLength(), 0u);
        }
    }
    Fixture::CurrentDirectory there(folder.Path() / "elsewhere");
    // Both members still read after the current directory has moved away.
    EXPECT_EQ(ReadMember(archives, "data/script/boot.nut"), "boot");
    EXPECT_EQ(ReadMember(archives, "data/\x95\x5C/\x83\x7C.txt"), "deep");
}

// Each instance is named after its label. The Plain case spells its folder the same way in both
// encodings.
INSTANTIATE_TEST_SUITE_P(
    Folders, ArchiveInNamedFolderTest,
    ::testing::Values(GameFolderCase{"Plain", "game", std::string("game")},
                      GameFolderCase{"Japanese", "ゲーム表ソ能",
                                     std::string("\x83\x51\x81\x5B\x83\x80\x95\x5C\x83\x5C\x94\x5C")},
                      GameFolderCase{"Accented", "café", std::nullopt}, GameFolderCase{"SharpS", "ß", std::nullopt},
                      GameFolderCase{"Korean", "한국", std::nullopt}, GameFolderCase{"Emoji", "😀", std::nullopt},
                      GameFolderCase{"Backslash", "a\\b", std::nullopt}),
    [](const ::testing::TestParamInfo<GameFolderCase>& info) { return info.param.label; });

// An archive folder is found however its name is written, read by its characters: a trailing
// separator after a character whose second byte is 0x5C, either separator, any letter case, and
// behind "./" or ".\\".
struct FolderSpelling {
    const char* label;
    std::string folder;  // code page 932, under data/
};

void PrintTo(const FolderSpelling& c, std::ostream* out) { *out << c.label; }

class ArchiveFolderSpellingTest : public ::testing::TestWithParam<FolderSpelling> {
protected:
    Fixture::TempFolder folder;
    GX4::PackageFileSystem archives;
};

TEST_P(ArchiveFolderSpellingTest, FindsTheFolderInEveryForm)
{
    // The folder name is in code page 932 bytes and sits under data/.
    const std::string name = GetParam().folder;
    Fixture::WriteArchive(folder.File("vireo.pak"), {Member("data/" + name + "/a.png", "a"),
                                                     Member("data/" + name + "/b.png", "b")});
    Fixture::CurrentDirectory here(folder.Path());
    ASSERT_TRUE(archives.Open("vireo.pak", &TestKey().publicKey));
    struct Form {
        std::string prefix;     // before "data"
        std::string separator;  // between the names
        bool trailing;          // a separator after the folder's name
    };
    // The forms are: no prefix with either separator, with or without a trailing one; "./" with or
    // without a trailing "/"; and ".\\" with backslashes and a trailing one.
    const Form forms[] = {{"", "/", false},   {"", "/", true},   {"", "\\", true},   {"", "\\", false},
                          {"./", "/", false}, {"./", "/", true}, {".\\", "\\", true}};
    for (const Form& form : forms) {
        // For example, the form {"./", "/", true} gives "./data/" + name + "/".
        const std::string path = form.prefix + "data" + form.separator + name + (form.trailing ? form.separator : "");
        SCOPED_TRACE(path);
        GX4::PackageFileSystem::NameIterator first, last;
        ASSERT_TRUE(archives.FindDirectory(path, first, last));
        EXPECT_EQ(std::vector<std::string>(first, last), (std::vector<std::string>{"a.png", "b.png"}));
        // The C-string form of the same spelling finds the folder too.
        EXPECT_TRUE(archives.FindDirectory(path.c_str(), first, last));
        // A file of the folder is found in the same form.
        EXPECT_NE(archives.FindEntry(form.prefix + "data" + form.separator + name + form.separator + "a.png"), nullptr);
    }
    // Letter case does not matter; a doubled separator names another folder.
    GX4::PackageFileSystem::NameIterator first, last;
    EXPECT_TRUE(archives.FindDirectory("DATA/" + name + "/", first, last));
    // "//" after the name refers to another folder, which does not exist.
    EXPECT_FALSE(archives.FindDirectory("data/" + name + "//", first, last));
}

// Several names end in the byte 0x5C, which must not be taken as a separator. "Po" ends in 0x7C,
// HiraganaA and Plain have neither, and TwoLevels nests two such names.
INSTANTIATE_TEST_SUITE_P(Folders, ArchiveFolderSpellingTest,
                         ::testing::Values(FolderSpelling{"Hyou", "\x95\x5C"}, FolderSpelling{"So", "\x83\x5C"},
                                           FolderSpelling{"Nou", "\x94\x5C"}, FolderSpelling{"Po", "\x83\x7C"},
                                           FolderSpelling{"HiraganaA", "\x82\xA0"}, FolderSpelling{"Plain", "x"},
                                           FolderSpelling{"TwoLevels", "\x95\x5C/\x83\x5C"}),
                         [](const ::testing::TestParamInfo<FolderSpelling>& info) { return info.param.label; });

}  // namespace
