/*
 * Drives GX4::ReadTextLine through a PackageFileReader, over an archive member and over a loose
 * file. ReadAllLines packs the text into a one-archive PackageFileSystem, opens the member and
 * calls ReadTextLine until it returns an empty string. The case tables can therefore state only
 * non-empty lines, and the end of the data answers with that same empty string.
 */
#include "core/files/TextLineReader.h"

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* name;
    std::string text;
    const char* delimiters;
    std::vector<std::string> lines;
};

// Reads every line of text from a scrambled member, then once more past the end.
std::vector<std::string> ReadAllLines(const std::string& text, const char* delimiters)
{
    Fixture::TempFolder folder;
    Fixture::WriteArchive(folder.File("a.pak"), {Fixture::Member("lines.txt", text), Fixture::Member("x", "x")});
    GX4::PackageFileSystem archives;
    EXPECT_TRUE(archives.Open(folder.File("a.pak"), &Fixture::TestKey().publicKey));
    GX4::PackageFileReader reader;
    EXPECT_TRUE(reader.OpenFromPackage("lines.txt", &archives));
    std::vector<std::string> lines;
    // The loop cannot see an empty line. In "a\n\nb" the second LF is the first byte of a line and
    // does not end it, so that case reads "\nb" and no empty line appears before the end.
    for (std::string line = GX4::ReadTextLine(reader, delimiters); !line.empty();
         line = GX4::ReadTextLine(reader, delimiters))
        lines.push_back(line);
    return lines;
}

TEST(TextLineReader, Lines)
{
    const LineCase cases[] = {
        {"plain lines", "one\ntwo\n", "\n", {"one", "two"}},
        {"a line may start with its delimiter", "a\n\nb", "\n", {"a", "\nb"}},
        {"CR LF keeps the LF in front", "ab\r\ncd\r\n", "\r\n", {"ab", "\ncd", "\n"}},
        {"two-byte characters are kept whole", "\x83\x5Cz|\x83\x41|x", "|\\A", {"\x83\x5Cz", "\x83\x41|x"}},
        {"a lead byte takes any byte after it", "\x81\nz\n", "\n", {"\x81\nz"}},
        {"delimiters of 0x80 and above never match", "a\xA1" "b", "\xA1", {"a\xA1" "b"}},
        {"a dangling lead byte ends the text", "ab\n\x82", "\n", {"ab", "\x82"}},
        {"no delimiters", "a\nb", "", {"a\nb"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAllLines(c.text, c.delimiters), c.lines);
    }
}

TEST(TextLineReader, LooseFileAndEnd)
{
    Fixture::TempFolder folder;
    Fixture::WriteFile(folder.File("t.txt"), Fixture::Bytes{'h', 'i', '\n'});
    GX4::PackageFileReader reader;
    // With no PackageFileSystem, the path names a file on disk.
    ASSERT_TRUE(reader.OpenFromPackage(folder.File("t.txt").c_str(), nullptr));
    EXPECT_EQ(GX4::ReadTextLine(reader, "\n"), "hi");
    // Past the last line, further calls keep returning an empty string, also with null delimiters.
    EXPECT_EQ(GX4::ReadTextLine(reader, "\n"), "");
    EXPECT_EQ(GX4::ReadTextLine(reader, nullptr), "");
}

}  // namespace
