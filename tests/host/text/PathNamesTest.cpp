/*
 * Checks the path-name helpers on code page 932 names, where the second byte of a two-byte
 * character may be 0x5C, a backslash, without acting as a separator. Each row gives a raw name
 * with its expected slashed form and folded form, and says whether the name is absolute and
 * whether it holds a parent component. A second test converts each name to UTF-8 to show that
 * slashing agrees with splitting the converted text. A last test checks the separator search at
 * the end of a name.
 */
#include "host/text/PathNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/text/TextCodec.h"

namespace {

// Code page 932 spellings: 表 95 5C, ソ 83 5C, 能 94 5C (second byte a backslash), あ 82 A0.
#define HYOU "\x95\x5C"
#define SO "\x83\x5C"
#define NOU "\x94\x5C"
#define HIRA_A "\x82\xA0"

// slashed turns separator backslashes into '/'; folded also drops '.' components, doubled
// separators and each '..' together with the folder before it, but keeps a leading '..' and gives
// "." when nothing is left.
struct NameCase {
    const char* label;
    std::string name;
    std::string slashed;
    std::string folded;
    bool absolute;
    bool parent;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class PathNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PathNamesTest, ReadsTheNameByItsCharacters)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(Host::SlashedPath(c.name), c.slashed);
    EXPECT_EQ(Host::FoldedPath(c.name), c.folded);
    EXPECT_EQ(Host::IsAbsoluteName(c.name), c.absolute);
    EXPECT_EQ(Host::HasParentComponent(c.name), c.parent);
}

// The disk reads the name converted to UTF-8, where a backslash is always one: both readings
// find the same folders.
TEST_P(PathNamesTest, DividesTheNameAsTheDiskDoes)
{
    const NameCase& c = GetParam();
    std::string disk = Host::Cp932ToUtf8(c.name);
    // Replacing every 0x5C after conversion is valid because in UTF-8 that byte only stands for a
    // backslash; the 5C inside 表 becomes part of E8 A1 A8.
    std::replace(disk.begin(), disk.end(), '\\', '/');
    EXPECT_EQ(Host::Cp932ToUtf8(Host::SlashedPath(c.name)), disk);
}

// After a lone lead byte (0x81 before '/') or a byte that leads nothing (0xFD, 0xB1), a separator
// still counts; "表.." keeps its dots, since 5C 2E 2E is not a separator then a parent; and a colon
// after a two-byte character is no drive.
INSTANTIATE_TEST_SUITE_P(
    Names, PathNamesTest,
    ::testing::Values(
        NameCase{"Plain", "ab.csv", "ab.csv", "ab.csv", false, false},
        NameCase{"Hyou", HYOU ".csv", HYOU ".csv", HYOU ".csv", false, false},
        NameCase{"So", SO ".csv", SO ".csv", SO ".csv", false, false},
        NameCase{"Nou", NOU ".csv", NOU ".csv", NOU ".csv", false, false},
        NameCase{"A", HIRA_A ".csv", HIRA_A ".csv", HIRA_A ".csv", false, false},
        NameCase{"FolderOfHyou", HYOU "\\" SO ".csv", HYOU "/" SO ".csv", HYOU "/" SO ".csv", false, false},
        NameCase{"DotsAfterATrailByte", HYOU "..", HYOU "..", HYOU "..", false, false},
        NameCase{"FolderEndingInDotsAfterATrailByte", SO "..\\x", SO "../x", SO "../x", false, false},
        NameCase{"ParentAfterHyou", NOU "\\..\\b", NOU "/../b", "b", false, true},
        NameCase{"ParentWithBackslashes", "a\\..\\b", "a/../b", "b", false, true},
        NameCase{"ParentFirst", "..\\" HYOU, "../" HYOU, "../" HYOU, false, true},
        NameCase{"ParentLast", HYOU "\\..", HYOU "/..", ".", false, true},
        NameCase{"SlashAfterALoneLeadByte", "\x81/../x", "\x81/../x", "x", false, true},
        NameCase{"BackslashAfterANonLeadByte", "\xFD\\..\\x", "\xFD/../x", "x", false, true},
        NameCase{"BackslashAfterKatakana", "\xB1\\b", "\xB1/b", "\xB1/b", false, false},
        NameCase{"CurrentFolders", ".\\" HYOU "\\.\\" SO ".csv", "./" HYOU "/./" SO ".csv", HYOU "/" SO ".csv", false, false},
        NameCase{"DoubleSeparator", HYOU "\\\\b", HYOU "//b", HYOU "/b", false, false},
        NameCase{"RootedWithABackslash", "\\" HYOU, "/" HYOU, "/" HYOU, true, false},
        NameCase{"Rooted", "/x/" HYOU, "/x/" HYOU, "/x/" HYOU, true, false},
        NameCase{"Drive", "c:\\" HYOU, "c:/" HYOU, "c:/" HYOU, true, false},
        NameCase{"ColonAfterATwoByteCharacter", HYOU ":", HYOU ":", HYOU ":", false, false},
        NameCase{"Empty", "", "", "", false, false}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(PathNamesEndTest, FindsTheLastSeparatorByCharacters)
{
    // Although 表 ends in the byte 0x5C, that byte is its second half, so it is not read as a
    // trailing separator.
    EXPECT_FALSE(Host::EndsWithSeparator(HYOU));
    EXPECT_TRUE(Host::EndsWithSeparator(HYOU "\\"));
    EXPECT_TRUE(Host::EndsWithSeparator("a/"));
    EXPECT_FALSE(Host::EndsWithSeparator(""));
    // LastSeparator returns a byte index: in "d/ソ" the '/' is at 1, and in "ソ\能" the separator
    // follows ソ's two bytes, at 2, while the later 5C inside 能 is passed over.
    EXPECT_EQ(Host::LastSeparator("d/" SO), 1u);
    EXPECT_EQ(Host::LastSeparator(SO "\\" NOU), 2u);
    EXPECT_EQ(Host::LastSeparator(HYOU), std::string::npos);
}

}  // namespace
