/*
 * Tests StringArray2D, a CSV table. Parse turns raw bytes into rows across many edge cases; Get
 * and Set reach cells, growing the table and refusing negative indexes; Delete empties or trims
 * cells. Save and Load round trips go through files in a random-numbered scratch folder. Failures
 * are checked from captured stderr, where the UTF-8 failure line is followed by the path in
 * brackets. A file-size rlimit forces a save to fail half way.
 */
#include "zan/core/libzan/StringArray2D.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using CSV = Zan::ScriptAPI::StringArray2D;
using Rows = std::vector<std::vector<std::string>>;

// The failure lines are written in UTF-8, as every other message of the program.
const std::string kOpenFailed = "ファイルオープンに失敗";
const std::string kWriteFailed = "ファイルの書出しに失敗";

// Owns a temporary folder for one test and deletes it with its contents on destruction. Write and
// Read move raw bytes in binary mode, so CR bytes come back exactly as written.
class Scratch {
public:
    Scratch() : root_(fs::temp_directory_path() / ("vireo-csv-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(root_);
    }
    ~Scratch() { fs::remove_all(root_); }
    std::string Path(const char* name) const { return (root_ / name).string(); }
    void Write(const char* name, const std::string& bytes) const
    {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const char* name) const
    {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path root_;
};

struct ParseCase {
    const char* name;
    std::string bytes;
    Rows rows;
};

class CsvParseTest : public ::testing::TestWithParam<ParseCase> {};

// Parse takes a pointer and a length, so the embedded zero of ZeroByteEndsTheText does reach it.
TEST_P(CsvParseTest, GivesTheRows)
{
    CSV csv;
    csv.Parse(GetParam().bytes.data(), GetParam().bytes.size());
    EXPECT_EQ(csv.Rows(), GetParam().rows);
}

// CRLF, LF and CR each end a row. An empty line is a row of one empty cell, and a comma at the
// very end adds no cell. Quoted fields keep commas and newlines, a doubled quote is one quote,
// bytes between a closing quote and the next comma are dropped, and an unclosed quote runs to the
// end. A lead byte pairs with the next byte only when that byte is not a quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParseTest,
    ::testing::Values(
        ParseCase{"Empty", "", {}},
        ParseCase{"CrLf", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
        ParseCase{"Lf", "a,b\nc\n", {{"a", "b"}, {"c"}}},
        ParseCase{"Cr", "a,b\rc\r", {{"a", "b"}, {"c"}}},
        ParseCase{"EmptyLineIsOneEmptyCell", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        ParseCase{"LastCellWithoutLineEnd", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        ParseCase{"TrailingCommaAtTheEnd", "a,", {{"a"}}},
        ParseCase{"QuotedWithSeparatorsInside", "\"a,\nb\",c\n", {{"a,\nb", "c"}}},
        ParseCase{"DoubledQuote", "\"x\"\"y\"\n", {{"x\"y"}}},
        ParseCase{"EmptyQuotedFieldReadsOn", "\"\",b\nc\n", {{"", "b"}, {"c"}}},
        ParseCase{"BytesAfterTheClosingQuoteAreIgnored", "\"a\"zz,b\n", {{"a", "b"}}},
        ParseCase{"UnclosedQuoteRunsToTheEnd", "\"abc", {{"abc"}}},
        ParseCase{"QuotedContentBeginningWithAQuoteIsUnquotedAgain", "\"\"\"a\"\"\"\n", {{"a"}}},
        ParseCase{"TwoByteCharacterInQuotes", "\"\x95\x5c\",\x83\x5c\n", {{"\x95\x5c", "\x83\x5c"}}},
        ParseCase{"ZeroByteEndsTheText", std::string("a,b\0c,d\n", 8), {{"a", "b"}}},
        // UTF-8 text: 0x9F would open a two-byte character, but a quote is no trail byte.
        ParseCase{"LeadByteBeforeTheClosingQuoteStandsAlone", "\"\xD0\xAF\xD0\x9F\",x,\"Russia\"\n",
                  {{"\xD0\xAF\xD0\x9F", "x", "Russia"}}},
        ParseCase{"LeadByteBeforeADoubledQuoteStandsAlone", "\"\x81\"\"\",b\n", {{"\x81\"", "b"}}},
        ParseCase{"LeadByteAtTheEndOfTheText", "\"a\xE0", {{"a\xE0"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Get outside the table answers empty. Set(column, row) grows the table: Set(3, 2) makes rows 0
// and 1 empty and pads row 2 to four cells, so the column count is 4. Set parses its value as a
// cell, so "a""b" followed by tail is stored as a"b.
TEST(CsvTest, CellAccess)
{
    CSV csv;
    EXPECT_EQ(csv.Get(0, 0), "");
    EXPECT_EQ(csv.Get(-1, 0), "");
    EXPECT_TRUE(csv.Set(3, 2, "v"));
    EXPECT_EQ(csv.Rows(), (Rows{{}, {}, {"", "", "", "v"}}));
    EXPECT_EQ(csv.GetRowCount(), 3);
    EXPECT_EQ(csv.GetColumnCount(), 4);
    EXPECT_EQ(csv.Get(4, 2), "");
    EXPECT_EQ(csv.Get(0, -1), "");
    // A negative index changes nothing.
    EXPECT_FALSE(csv.Set(-1, 0, "x"));
    EXPECT_FALSE(csv.Set(0, -1, "x"));
    EXPECT_EQ(csv.GetRowCount(), 3);
    EXPECT_TRUE(csv.Set(0, 0, "\"a\"\"b\"tail"));
    EXPECT_EQ(csv.Get(0, 0), "a\"b");
}

struct DeleteCase {
    const char* name;
    Rows before;
    int column;
    int row;
    bool result;
    Rows after;
};

class CsvDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(CsvDeleteTest, RemovesOrEmpties)
{
    CSV csv;
    // The table is built through Set, so each row holds only the cells listed.
    for (std::size_t r = 0; r < GetParam().before.size(); ++r)
        for (std::size_t c = 0; c < GetParam().before[r].size(); ++c)
            csv.Set(static_cast<int>(c), static_cast<int>(r), GetParam().before[r][c]);
    EXPECT_EQ(csv.Delete(GetParam().column, GetParam().row), GetParam().result);
    EXPECT_EQ(csv.Rows(), GetParam().after);
}

// Delete(column, row) empties a cell that has cells after it. Deleting the last cell removes it
// together with any empty cells before it, so LastAfterEmptyRun leaves only "a". A column past the
// row, a missing row or a negative index answers false and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvDeleteTest,
    ::testing::Values(DeleteCase{"Middle", {{"a", "b", "c"}}, 1, 0, true, {{"a", "", "c"}}},
                      DeleteCase{"Last", {{"a", "b", "c"}}, 2, 0, true, {{"a", "b"}}},
                      DeleteCase{"OnlyCell", {{"a"}}, 0, 0, true, {{}}},
                      DeleteCase{"LastAfterEmptyRun", {{"a", "", "", "d"}}, 3, 0, true, {{"a"}}},
                      DeleteCase{"PastTheRow", {{"a"}}, 1, 0, false, {{"a"}}},
                      DeleteCase{"NoSuchRow", {{"a"}}, 0, 1, false, {{"a"}}},
                      DeleteCase{"Negative", {{"a"}}, -1, 0, false, {{"a"}}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Save pads each row to the widest one, so row 0 becomes "a,,". It ends lines with CRLF and quotes
// any cell with a quote, comma, CR or LF, doubling inner quotes. Load reads back the padded rows.
TEST(CsvTest, SavePadsRowsQuotesAndLoadsBack)
{
    Scratch scratch;
    CSV csv;
    csv.Set(0, 0, "a");
    csv.Set(2, 1, "x\ny");
    csv.Set(0, 1, "q\"t");
    csv.Set(1, 1, "r\rs,t");
    ASSERT_TRUE(csv.Save(scratch.Path("out.csv")));
    // A comma or a carriage return is quoted like a line feed, so every cell reads back whole.
    EXPECT_EQ(scratch.Read("out.csv"), "a,,\r\n\"q\"\"t\",\"r\rs,t\",\"x\ny\"\r\n");
    CSV loaded;
    ASSERT_TRUE(loaded.Load(scratch.Path("out.csv")));
    EXPECT_EQ(loaded.Rows(), (Rows{{"a", "", ""}, {"q\"t", "r\rs,t", "x\ny"}}));
}

// An empty table still saves, producing a zero-byte file.
TEST(CsvTest, EmptyTableSavesAnEmptyFile)
{
    Scratch scratch;
    CSV csv;
    ASSERT_TRUE(csv.Save(scratch.Path("empty.csv")));
    EXPECT_EQ(scratch.Read("empty.csv"), "");
}

// A failed Load still empties the table: the cell set earlier is gone, so the row count is 0.
TEST(CsvTest, LoadOfAMissingFileFailsWithTheOpenLine)
{
    Scratch scratch;
    CSV csv;
    csv.Set(0, 0, "kept?");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(csv.Load(scratch.Path("missing.csv")));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, kOpenFailed + " [" + scratch.Path("missing.csv") + "]\n");
    EXPECT_EQ(csv.GetRowCount(), 0);
}

// A script names its files in code page 932: the line shows the name in UTF-8 too ("表" has a
// backslash as its second byte).
TEST(CsvTest, TheOpenLineShowsAScriptsFileNameInUtf8)
{
    Scratch scratch;
    CSV csv;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(csv.Load(scratch.Path("\x95\x5c.csv")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kOpenFailed + " [" + scratch.Path("表.csv") + "]\n");
}

// A missing folder fails at the open, so the open line is printed, not the write line.
TEST(CsvTest, SaveToAFolderThatDoesNotExistFails)
{
    Scratch scratch;
    CSV csv;
    csv.Set(0, 0, "a");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(csv.Save(scratch.Path("no/such/folder.csv")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              kOpenFailed + " [" + scratch.Path("no/such/folder.csv") + "]\n");
}

// The file system stops the save half way (a file-size limit): the answer is false with the
// write-failure line, and the earlier file is untouched.
TEST(CsvTest, ASaveThatFailsHalfWayKeepsTheOldFile)
{
    Scratch scratch;
    const std::string old = "old,content\r\n";
    scratch.Write("kept.csv", old);
    CSV csv;
    // 2000 rows of 40 characters plus CRLF come to about 84,000 bytes, far past the 4096-byte
    // limit set below.
    for (int row = 0; row < 2000; ++row)
        csv.Set(0, row, "a cell of some length to pass the limit");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, passing the limit makes the write fail with an error instead of ending
    // the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ::testing::internal::CaptureStderr();
    const bool saved = csv.Save(scratch.Path("kept.csv"));
    const std::string error = ::testing::internal::GetCapturedStderr();
    // The limit and the handler are restored before any check, so later tests run without them.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, kWriteFailed + " [" + scratch.Path("kept.csv") + "]\n");
    // The old bytes are intact, so a failed save does not truncate the target.
    EXPECT_EQ(scratch.Read("kept.csv"), old);
}

}  // namespace
