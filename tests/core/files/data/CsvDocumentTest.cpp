/*
 * Tests GX4::CsvDocument on both its inputs: comma-separated text through ParseText and packed
 * GXCS bytes through LoadBytes. It also tests the cell cursor and the GX4::CsvCell conversions.
 * Packed files come from Fixture::WritePackedCsv, or are built by hand as a 13-byte header
 * followed by a compressed body. The damaged-file tables check that LoadBytes returns false, keeps
 * no row and fills its refusal text.
 */
#include "core/files/data/CsvDocument.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/CsvCell.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxcs/PackedCsvWriter.h"

#include "TestCaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Rows() exposes everything ParseText stored, so each table case compares the whole parse at once.
Rows Parse(const std::string& text)
{
    GX4::CsvDocument document;
    document.ParseText(text.data(), text.size());
    return document.Rows();
}

struct ParseCase {
    const char* name;
    std::string text;
    Rows rows;
};

// The case names state the parser's rules. For example, a '#' anywhere, even inside quotes, drops
// its whole line, and a doubled quote gives no literal quote.
const ParseCase kParseCases[] = {
    {"plain rows", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"no final line feed", "a,b\nc", {{"a", "b"}, {"c"}}},
    {"quotes keep a comma", "a,\"b,c\",d\n", {{"a", "b,c", "d"}}},
    {"quotes are dropped, no escape", "\"a\"\"b\"\n", {{"ab"}}},
    {"hash anywhere drops the line", "a,b\nc,\"x#y\",d\ne\n", {{"a", "b"}, {"e"}}},
    {"hash at the end of the text", "a\nb,c#x", {{"a"}}},
    {"carriage returns ignored", "a\r,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
    {"blank lines add nothing", "\n\na\n\n\nb\n", {{"a"}, {"b"}}},
    {"trailing comma gives an empty cell", "a,\n,\n", {{"a", ""}, {"", ""}}},
    {"NUL ends the text", std::string("a,b\nc\0d\ne", 9), {{"a", "b"}, {"c"}}},
    {"line feed ends quoted mode", "\"a,b\nc,d\n", {{"a,b"}, {"c", "d"}}},
    {"code page 932 bytes pass through", "\x83\x58\x83\x89,\x82\xa0\n", {{"\x83\x58\x83\x89", "\x82\xa0"}}},
};

class CsvParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CsvParse, GivesTheRows)
{
    EXPECT_EQ(Parse(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvParse, testing::ValuesIn(kParseCases), TestCaseName());

TEST(CsvDocument, CursorWalksCellsAndRows)
{
    GX4::CsvDocument document;
    document.ParseText("7,x,2.5\n,8\n");
    EXPECT_EQ(document.ReadInt(), 7);
    EXPECT_EQ(document.NextCell(), "x");
    EXPECT_FLOAT_EQ(document.ReadFloat(), 2.5f);
    // Past the last cell ReadInt answers 0, and only TryReadInt tells the end apart by returning
    // false.
    EXPECT_EQ(document.ReadInt(), 0);  // end of the row
    SQInteger value = -1;
    EXPECT_FALSE(document.TryReadInt(value));
    ASSERT_TRUE(document.NextRow());
    // An empty cell makes TryReadInt return false, yet it still moves the cursor, so the next call
    // reads 8.
    EXPECT_FALSE(document.TryReadInt(value));  // empty cell, skipped
    EXPECT_TRUE(document.TryReadInt(value));
    EXPECT_EQ(value, 8);
    EXPECT_FALSE(document.TryReadInt(value));
    EXPECT_FALSE(document.NextRow());
    // Once NextRow has failed, the cursor stays past the end: NextCell gives an empty string and
    // NextRow keeps returning false.
    EXPECT_EQ(document.NextCell(), "");
    EXPECT_FALSE(document.NextRow());
}

TEST(CsvCell, Conversions)
{
    EXPECT_EQ(GX4::CsvCellToHex("0x1F"), 31);
    EXPECT_EQ(GX4::CsvCellToHex("0x1f"), 31);
    // Without the 0x prefix the result is 0. Digits after the prefix accumulate in 32 bits, so
    // 0xFFFFFFFF reads as -1 and 0x100000001 wraps to 1.
    EXPECT_EQ(GX4::CsvCellToHex("1F"), 0);
    EXPECT_EQ(GX4::CsvCellToHex("0xFFFFFFFF"), -1);
    EXPECT_EQ(GX4::CsvCellToHex("0x100000001"), 1);  // 32-bit accumulation
    EXPECT_TRUE(GX4::CsvCellToBool("true"));
    EXPECT_TRUE(GX4::CsvCellToBool("t"));
    EXPECT_FALSE(GX4::CsvCellToBool("True"));
    EXPECT_FALSE(GX4::CsvCellToBool(""));
    // Leading spaces and a sign are taken and parsing stops at the first non-digit. The result is
    // wider than 32 bits, as 5000000000 shows.
    EXPECT_EQ(GX4::CsvCellToInt("  -12abc"), -12);
    EXPECT_EQ(GX4::CsvCellToInt("+7"), 7);
    EXPECT_EQ(GX4::CsvCellToInt("x1"), 0);
    EXPECT_EQ(GX4::CsvCellToInt("5000000000"), 5000000000);
    EXPECT_FLOAT_EQ(GX4::CsvCellToFloat(" 1.5e2x"), 150.0f);
    EXPECT_FLOAT_EQ(GX4::CsvCellToFloat("abc"), 0.0f);
}

TEST(CsvDocument, PackedFileReadsLikeItsText)
{
    // Two header rows and a quoted cell holding a comma, so the packed round trip must keep that
    // comma inside one cell.
    const std::string text = "key,name,hp\ntype,s,i\n1,\"sl,ime\",10\n2,bat,3\n";
    const Rows rows = Parse(text);
    const auto packed = Fixture::WritePackedCsv(rows, 0x5A);
    ASSERT_FALSE(packed.empty());
    GX4::CsvDocument document;
    document.LoadBytes(packed.data(), packed.size());
    EXPECT_EQ(document.Rows(), rows);
    // Header rows load as ordinary rows, and the cursor starts at the first cell.
    EXPECT_EQ(document.NextCell(), "key");
}

TEST(CsvDocument, DamagedPackedFilesStayBounded)
{
    // b[15] lies two bytes into the stream after the 13-byte header, and b[9] to b[12] hold the
    // stated body length.
    const auto good = Fixture::WritePackedCsv({{"a", "b"}, {"c"}});
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Rows rows;
    } cases[] = {
        {"only the magic", {'G', 'X', 'C', 'S'}, {}},
        {"corrupt stream", [&] { auto b = good; b[15] ^= 0xFF; return b; }(), {}},
        {"cut stream loads nothing", {good.begin(), good.end() - 8}, {}},
        {"body length beyond any ratio", [&] { auto b = good; b[9] = b[10] = b[11] = b[12] = 0xFF; return b; }(), {}},
        {"body length 0", [&] { auto b = good; b[9] = b[10] = b[11] = b[12] = 0; return b; }(), {}},
    };
    for (const auto& c : cases) {
        GX4::CsvDocument document;
        document.LoadBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(document.Rows(), c.rows) << c.name;
    }

    // Counts larger than the body: refused whole.
    Fixture::ByteWriter body;
    // The row count and the first row's cell count are both 0xFFFFFFFF, far more than a body of a
    // few bytes can hold.
    body.U32(0xFFFFFFFF).U32(0xFFFFFFFF).String("a").String("b").U32(0x7FFFFFFF);
    Fixture::ByteWriter file;
    std::vector<std::uint8_t> packed(256);
    packed.resize(GX4::Compress(body.Bytes().data(), static_cast<std::uint32_t>(body.Size()), packed.data(), 256));
    // Header by hand: magic, a zero byte, compressed stream length, then uncompressed body length.
    file.Text("GXCS").U8(0).U32(static_cast<std::uint32_t>(packed.size())).U32(static_cast<std::uint32_t>(body.Size()));
    file.Bytes(packed.data(), packed.size());
    GX4::CsvDocument document;
    EXPECT_FALSE(document.LoadBytes(file.Bytes().data(), file.Size()));
    EXPECT_EQ(document.Rows(), Rows{});
}

// A 200-row packed file, and the same file damaged each way a file can be: every damaged form
// loads no row, answers false and says why.
struct DamagedPackedCsv {
    const char* name;
    // Receives the good file by value and returns the damaged copy; capture-less lambdas convert
    // to this pointer. refusal is the text the refusal must start with.
    std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t> file);
    const char* refusal;
};

// 4 magic bytes and 1 byte, then the stream length at offset 5 and the body length at offset 9, as
// PackedBody writes them.
constexpr std::size_t kCsvHeaderBytes = 13;

std::uint32_t StatedStream(const std::vector<std::uint8_t>& file)
{
    return GX4::LoadU32(file.data() + 5);
}

// A packed file whose body is the bytes given.
std::vector<std::uint8_t> PackedBody(const Fixture::ByteWriter& body)
{
    // 64 bytes of slack over the body size, so a small body that does not shrink still fits once
    // compressed.
    std::vector<std::uint8_t> packed(body.Size() + 64);
    packed.resize(GX4::Compress(body.Bytes().data(), static_cast<std::uint32_t>(body.Size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
    Fixture::ByteWriter file;
    file.Text("GXCS").U8(0).U32(static_cast<std::uint32_t>(packed.size())).U32(static_cast<std::uint32_t>(body.Size()));
    file.Bytes(packed.data(), packed.size());
    return file.Bytes();
}

const DamagedPackedCsv kDamagedPackedCsv[] = {
    {"stream_cut_in_half",
     [](std::vector<std::uint8_t> file) {
         // Halves the stream and restates its length, so header and file agree and only the stream
         // itself is short. For example, a stated 1000 bytes becomes 500 and the file becomes 513
         // bytes.
         const std::uint32_t half = StatedStream(file) / 2;
         file.resize(kCsvHeaderBytes + half);
         GX4::StoreU32(file.data() + 5, half);
         return file;
     },
     "cut short: its stream breaks off after"},
    {"file_cut_in_half",
     [](std::vector<std::uint8_t> file) {
         // The header still states the full stream, so the file holds fewer bytes than it
         // promises.
         file.resize(file.size() / 2);
         return file;
     },
     "cut short: the file holds"},
    {"garbage_inside_the_stated_length",
     [](std::vector<std::uint8_t> file) {
         // The five bytes are counted into the stated stream length, so they sit inside it after
         // the stream's real end, and the refusal names their count.
         file.insert(file.end(), {0x12, 0x34, 0x56, 0x78, 0x9A});
         GX4::StoreU32(file.data() + 5, StatedStream(file) + 5);
         return file;
     },
     "damaged: 5 bytes follow the end of its stream"},
    {"corrupt_stream",
     [](std::vector<std::uint8_t> file) {
         // Flips every seventh byte from two bytes into the stream, leaving the header intact.
         for (std::size_t i = kCsvHeaderBytes + 2; i < file.size(); i += 7)
             file[i] ^= 0xA5;
         return file;
     },
     "damaged"},
    {"header_cut",
     [](std::vector<std::uint8_t> file) {
         file.resize(10);
         return file;
     },
     "cut short: it ends inside its header"},
    {"body_stated_longer",
     [](std::vector<std::uint8_t> file) {
         // States one byte more than the stream yields.
         GX4::StoreU32(file.data() + 9, GX4::LoadU32(file.data() + 9) + 1);
         return file;
     },
     "cut short: its stream breaks off after"},
    {"body_stated_shorter",
     [](std::vector<std::uint8_t> file) {
         GX4::StoreU32(file.data() + 9, GX4::LoadU32(file.data() + 9) - 1);
         return file;
     },
     "damaged: its stream does not inflate to its stated"},
    {"body_ends_inside_a_row",
     [](std::vector<std::uint8_t>) {
         Fixture::ByteWriter body;
         // Three rows are stated. Row 1 holds one cell, and row 2 claims two cells but the body
         // ends after its first, giving "row 2 of 3".
         body.U32(3).U32(1).String("a").U32(2).String("b");
         return PackedBody(body);
     },
     "cut short: its body ends inside row 2 of 3"},
    {"bytes_after_the_last_row",
     [](std::vector<std::uint8_t>) {
         Fixture::ByteWriter body;
         body.U32(1).U32(1).String("a").U8(1).U8(2).U8(3);
         return PackedBody(body);
     },
     "damaged: 3 bytes follow its last row"},
};

class DamagedPackedCsvFile : public testing::TestWithParam<DamagedPackedCsv> {};

TEST_P(DamagedPackedCsvFile, LoadsNoRowAndSaysWhy)
{
    Rows rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({std::to_string(i), "name " + std::to_string(i), std::to_string(i * 7)});
    const auto good = Fixture::WritePackedCsv(rows);
    GX4::CsvDocument whole;
    std::string refusal;
    // The intact file must load all 200 rows, so each refusal below comes from the damage alone.
    ASSERT_TRUE(whole.LoadBytes(good.data(), good.size(), &refusal)) << refusal;
    ASSERT_EQ(whole.Rows().size(), 200u);

    const auto damaged = GetParam().damage(good);
    GX4::CsvDocument document;
    EXPECT_FALSE(document.LoadBytes(damaged.data(), damaged.size(), &refusal));
    EXPECT_EQ(document.Rows().size(), 0u);
    EXPECT_FALSE(document.HasRow());
    // rfind at position 0 tests only that the refusal starts with the expected text.
    EXPECT_EQ(refusal.rfind(GetParam().refusal, 0), 0u) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Forms, DamagedPackedCsvFile, testing::ValuesIn(kDamagedPackedCsv), TestCaseName());

}  // namespace
