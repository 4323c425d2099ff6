#include "host/text/FolderNameCache.h"
#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"
#include "host/text/TextCodec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

// Text without a byte of 0x80 or above is passed through; it must read exactly as the converter
// reads it when the same text comes with a two-byte character.
TEST(TextCodec, AsciiReadsAsTheConverterReadsIt)
{
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii.push_back(static_cast<char>(c));
    EXPECT_EQ(Host::Cp932ToUtf8(ascii) + "\xE3\x81\x82", Host::Cp932ToUtf8(ascii + "\x82\xA0"));
    EXPECT_EQ(Host::Utf8ToCp932(ascii) + "\x82\xA0", Host::Utf8ToCp932(ascii + "\xE3\x81\x82"));
    EXPECT_EQ(Host::Cp932ToUtf8(ascii), ascii);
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
    // A doubled separator is read as one.
    EXPECT_EQ(Host::MapLoosePath(root_.string() + "/Data//script/boot.nut"), (root_ / "Data" / "Script" / "Boot.nut").string());
    EXPECT_EQ(Host::MapLoosePath(root_.string() + "/Data/Script/BOOT.nut"), (root_ / "Data" / "Script" / "Boot.nut").string());
    const std::string given = root_.string() + "\\data\\script\\boot.NUT";
    EXPECT_EQ(Host::MapLoosePath(given), (root_ / "Data" / "Script" / "Boot.nut").string());
    // A missing file keeps the name as given (with '/' separators).
    EXPECT_EQ(Host::MapLoosePath(root_.string() + "\\nope\\x"), root_.string() + "/nope/x");
}

TEST_F(LoosePathTest, FindsRegularFilesOnly)
{
    const std::string root = root_.string();
    fs::create_symlink(root_ / "Data" / "a.txt", root_ / "Data" / "link.txt");
    fs::create_symlink(root_ / "Data" / "gone.txt", root_ / "Data" / "dangling.txt");
    ASSERT_EQ(::mkfifo((root_ / "Data" / "pipe").c_str(), 0600), 0);
    const std::string script = (root_ / "Data" / "Script" / "Boot.nut").string();
    struct Case {
        std::string given;
        std::string path;
        bool regularFile;
    } cases[] = {
        {root + "/Data/a.txt", root + "/Data/a.txt", true},
        {root + "\\DATA\\A.TXT", root + "/Data/a.txt", true},
        {root + "/Data/Script/BOOT.nut", script, true},
        {root + "/data//script/boot.nut", script, true},
        {root + "/Data/link.txt", root + "/Data/link.txt", true},
        {root + "/Data/dangling.txt", root + "/Data/dangling.txt", false},
        {root + "/Data/Script", root + "/Data/Script", false},
        {root + "/Data/pipe", root + "/Data/pipe", false},
        {root + "/Data/c.txt", root + "/Data/c.txt", false},
        {root + "/nope/x", root + "/nope/x", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const Host::LooseFile file = Host::FindLooseFile(c.given);
        EXPECT_EQ(file.path, c.path);
        EXPECT_EQ(file.path, Host::MapLoosePath(c.given));
        EXPECT_EQ(file.regularFile, c.regularFile);
    }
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

// Misses are answered from a kept listing once the folder has settled, and every change to the
// folder (a new file, a removal, another folder put in its place) is seen at once.
TEST_F(LoosePathTest, KeptListingsFollowEveryChange)
{
    const fs::path pics = root_ / "Pics";
    fs::create_directories(pics);
    std::ofstream(pics / "Title.PNG") << "x";
    const std::string base = root_.string() + "/pics/";
    // A listing is kept only for a folder whose last change is old enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Host::FolderNameCache& cache = Host::FolderNameCache::Instance();

    EXPECT_EQ(Host::MapLoosePath(base + "title.png"), (pics / "Title.PNG").string());
    const std::uint64_t read = cache.ListingsRead();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Host::MapLoosePath(base + "title.bmp"), base + "title.bmp");  // as given
    EXPECT_EQ(Host::MapLoosePath(base + "TITLE.png"), (pics / "Title.PNG").string());
    EXPECT_EQ(cache.ListingsRead(), read);

    struct Step {
        const char* action;
        const char* create;
        const char* remove;
        const char* asked;
        const char* expected;  // relative to root_
    };
    const Step steps[] = {
        {"new file", "Pics/Title.BMP", nullptr, "pics/title.bmp", "Pics/Title.BMP"},
        {"second new file in the same tick", "Pics/Title.dds", nullptr, "pics/TITLE.DDS", "Pics/Title.dds"},
        {"removal", nullptr, "Pics/Title.BMP", "pics/title.bmp", "pics/title.bmp"},
        {"earlier answers still hold", nullptr, nullptr, "pics/title.png", "Pics/Title.PNG"},
    };
    for (const Step& step : steps) {
        if (step.create != nullptr)
            std::ofstream(root_ / step.create) << "x";
        if (step.remove != nullptr)
            fs::remove(root_ / step.remove);
        EXPECT_EQ(Host::MapLoosePath(root_.string() + "/" + step.asked), (root_ / step.expected).string())
            << step.action;
    }

    // Another folder put in place of the first one, with the same times as the old one.
    fs::rename(pics, root_ / "Old");
    fs::create_directories(pics);
    std::ofstream(pics / "Logo.png") << "x";
    fs::last_write_time(pics, fs::last_write_time(root_ / "Old"));
    EXPECT_EQ(Host::MapLoosePath(base + "title.png"), base + "title.png");
    EXPECT_EQ(Host::MapLoosePath(base + "LOGO.PNG"), (pics / "Logo.png").string());
}

namespace {

// Names holding bytes that are no character: a lone byte with no meaning, a lead byte with no
// second byte (before a separator or at the end), an unassigned pair. The disk holds the files
// these names would spell with '?' for the bad bytes; none of them may be reached.
struct UnconvertibleName {
    const char* label;
    const char* name;  // under the folder L
};

void PrintTo(const UnconvertibleName& name, std::ostream* out)
{
    *out << name.label;
}

class UnconvertibleNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("vireo-unconvertible-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "L" / "?");
        for (const char* file : {"?/x.csv", "x.csv?", "a?b.csv", "?x.csv"})
            std::ofstream(root_ / "L" / file) << "q";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

class UnconvertibleNameTest : public UnconvertibleNames, public ::testing::WithParamInterface<UnconvertibleName> {};

TEST_P(UnconvertibleNameTest, NamesNoFile)
{
    const std::string given = root_.string() + "/L/" + GetParam().name;
    // What the name would become with '?' for every bad byte: a file or folder that exists.
    const std::string questioned = Host::Cp932ToUtf8(Host::SlashedPath(given));
    ASSERT_TRUE(fs::exists(questioned)) << questioned;

    const Host::LooseFile file = Host::FindLooseFile(given);
    EXPECT_FALSE(file.regularFile);
    EXPECT_NE(file.path, questioned);
    EXPECT_NE(Host::MapLoosePath(given), questioned);
    EXPECT_FALSE(Host::IdentifyFolder(given).has_value());
    EXPECT_TRUE(Host::ListDirectory(given).empty());
}

const UnconvertibleName kUnconvertibleNames[] = {
    {"LoneByte80InFolder", "\x80/x.csv"},
    {"LoneByteA0InFolder", "\xA0/x.csv"},
    {"LoneByteFDInFolder", "\xFD/x.csv"},
    {"LeadByteBeforeSlash", "\x95/x.csv"},
    {"LoneByteBeforeBackslash", "\x80\\x.csv"},
    {"LeadByteAtEnd", "x.csv\x95"},
    {"LoneByteAtEnd", "x.csv\x80"},
    {"LoneByteInName", "a\x80" "b.csv"},
    {"UnassignedPair", "a\x85\x40" "b.csv"},
    {"LoneByteFolder", "\x80"},
    {"LoneByteFolderWithSlash", "\x80/"},
    {"LoneByteA0Folder", "\xA0"},
    {"LoneByteFDFolder", "\xFD"},
    {"LeadByteFolder", "\x95"},
};

INSTANTIATE_TEST_SUITE_P(Names, UnconvertibleNameTest, ::testing::ValuesIn(kUnconvertibleNames),
                         [](const ::testing::TestParamInfo<UnconvertibleName>& info) { return std::string(info.param.label); });

// Only the disk name is strict: a '?' given as such still opens its file, a real two-byte
// character still converts, and text for the screen keeps its '?' for what it cannot show.
TEST_F(UnconvertibleNames, ConvertibleNamesStillMap)
{
    const std::string folder = root_.string() + "/L/";
    std::ofstream(root_ / "L" / "\xE3\x81\x82.csv") << "h";  // あ
    EXPECT_TRUE(Host::FindLooseFile(folder + "?/x.csv").regularFile);
    EXPECT_TRUE(Host::FindLooseFile(folder + "\x82\xA0.CSV").regularFile);
    EXPECT_EQ(Host::MapLoosePath(folder + "\x82\xA0.csv"), folder + "\xE3\x81\x82.csv");
    EXPECT_FALSE(Host::MapLoosePath(folder + "x.csv\x80").has_value());
    EXPECT_EQ(Host::Cp932ToUtf8("x.csv\x80"), "x.csv?");
    EXPECT_EQ(Host::Cp932ToUtf8Exact("\x82\xA0"), "\xE3\x81\x82");
    EXPECT_FALSE(Host::Cp932ToUtf8Exact("a\x85\x40" "b").has_value());
}

// A name with a NUL byte inside maps to no path at all, so that no look-up stops at the NUL and
// reaches the file or folder named by the bytes before it.
TEST_F(UnconvertibleNames, NameWithANulNamesNoFile)
{
    std::ofstream(root_ / "L" / "x.csv") << "q";
    const std::string file = root_.string() + "/L/x.csv" + std::string(1, '\0') + ".bak";
    const std::string folder = root_.string() + "/L" + std::string(1, '\0') + "x";
    EXPECT_FALSE(Host::MapLoosePath(file).has_value());
    EXPECT_FALSE(Host::FindLooseFile(file).regularFile);
    EXPECT_FALSE(Host::SystemPathOf(file).has_value());
    EXPECT_FALSE(Host::IdentifyFolder(folder).has_value());
    EXPECT_TRUE(Host::ListDirectory(folder).empty());
}

// A name the system gives converts only when its code-page-932 spelling reads back as the same
// bytes: characters the code page lacks, malformed UTF-8 and a second spelling of a shared code
// are all refused.
TEST(SystemNames, ConvertOnlyWhenTheSpellingReadsBack)
{
    struct Case {
        const char* utf8;
        std::optional<std::string> cp932;
    };
    const Case cases[] = {
        {"plain.csv", std::string("plain.csv")},
        {"\xE3\x81\x82.csv", std::string("\x82\xA0.csv")},              // あ
        {"\xE8\xA1\xA8", std::string("\x95\x5C")},                       // 表, 0x5C second byte
        {"\xEF\xBD\x9E", std::string("\x81\x60")},                       // full-width tilde
        {"\xE3\x80\x9C", std::nullopt},                                   // wave dash, same code
        {"caf\xC3\xA9", std::nullopt},                                     // é
        {"\xF0\x9F\x98\x80.csv", std::nullopt},                           // an emoji
        {"\xED\x95\x9C", std::nullopt},                                   // 한
        {"bad\xFF", std::nullopt},                                          // no UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(Host::Utf8ToCp932Exact(c.utf8), c.cp932) << c.utf8;
}

}  // namespace
