// Replays saved and loaded by the script recorder: the script value in the header block,
// header-only loads, directory listings, and header blocks that must not be trusted.

#include "core/files/Compression.h"
#include "core/files/FileApi.h"
#include "core/files/FileReader.h"
#include "core/files/LittleEndian.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "platform/input/ReplayFile.h"
#include "tests/engine/support/ScriptObjectFixture.h"
#include "tests/support/NonTextPaths.h"
#include "tests/platform/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Script-level tests of the replay recorder: Save writes userdata into the replay's header block,
// and Load, LoadHeader and EnumFile read it back. The fixture pairs the script object harness with
// a temporary folder, and WriteReplay serialises a replay around any header block. The free
// helpers build header blocks by hand (two 32-bit lengths followed by a compressed stream), so
// tests can feed the readers blocks no writer would make. Refusal tests capture stderr around the
// script run and check the logged reason as well as the false result.
class ReplayScriptTest : public EngineTest::ScriptObjectTest {
protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // A replay file with this header block and one entry of three words.
    std::string WriteReplay(const std::string& name, std::uint32_t version, const Bytes& header)
    {
        GX4::ReplayFile::Entry entry;
        entry.present = true;
        entry.words = {1, 2, 3};
        // Every replay this writes has exactly one entry, so a load that is accepted leaves the
        // recorder with one device. That count is what HeaderBlocksAreUsedOnlyWhenWhole uses to
        // tell an accepted load from a refused one. Returns the full path of the written file.
        return folder_.Write(name, GX4::ReplayFile::Serialize(version, header, {entry}));
    }

    // Lives as long as the fixture, so every path from Path() and every file from WriteReplay sits
    // in the same folder for the whole test.
    SoundTest::TempFolder folder_;
};

// Reads the file as raw bytes in binary mode. A path that cannot be opened gives an empty vector.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// P, R, then the packed bytes.
Bytes HeaderBlock(std::uint32_t packedLength, std::uint32_t rawLength, const Bytes& packed)
{
    // The two lengths take the first 8 bytes and the packed stream follows. The lengths are stored
    // exactly as given, so a test can make them disagree with the stream.
    Bytes block(8 + packed.size());
    GX4::StoreU32(block.data(), packedLength);
    GX4::StoreU32(block.data() + 4, rawLength);
    std::copy(packed.begin(), packed.end(), block.begin() + 8);
    return block;
}

Bytes Packed(const Bytes& raw)
{
    // The output buffer gets 1024 bytes of slack over the input so the compressed result has room.
    // It is then trimmed to the length that Compress returns.
    Bytes packed(raw.size() + 1024);
    packed.resize(GX4::Compress(raw.data(), static_cast<std::uint32_t>(raw.size()), packed.data(),
                                static_cast<std::uint32_t>(packed.size())));
    return packed;
}

// The serialised form of a table {k = 7}: tag and key, tag and value, end tag.
Bytes SmallTableBody()
{
    Bytes body;
    auto u32 = [&body](std::uint32_t value) {
        const std::size_t at = body.size();
        body.resize(at + 4);
        GX4::StoreU32(body.data() + at, value);
    };
    // With one byte of key, the body is 4 + 4 + 1 + 4 + 4 + 4 = 21 bytes. Dropping the last 4
    // bytes (the end tag) gives the 17 bytes named in
    // RefusedHeadersAreReportedByTheFunctionCalled.
    u32(0x08000010);
    u32(1);
    body.push_back('k');
    u32(0x05000002);
    u32(7);
    u32(0x01000001);
    return body;
}

// A table nested one level past the reader's depth (no writer here makes one): the root and 64
// tables inside it.
Bytes NestedPastTheDepthBody()
{
    Bytes body;
    const auto u32 = [&body](std::uint32_t value) {
        const std::size_t at = body.size();
        body.resize(at + 4);
        GX4::StoreU32(body.data() + at, value);
    };
    // The root plus 64 nested tables. The loop opens 64 tables and the final loop writes 65 end
    // tags, so every container is closed and depth is the only thing wrong with the body.
    constexpr int kContainers = 65;
    for (int level = 1; level < kContainers; ++level) {
        u32(0x05000002);
        u32(0);
        u32(0x0A000020);
    }
    // The innermost table holds one key and value pair.
    u32(0x05000002);
    u32(0);
    u32(0x05000002);
    u32(7);
    for (int level = 0; level < kContainers; ++level) u32(0x01000001);
    return body;
}

// The header block of a serialised body, its lengths agreeing with what is there.
Bytes HeaderBlockOf(const Bytes& body)
{
    // Both lengths come from the real stream and body, so the only fault a reader can find is in
    // the body itself.
    const Bytes packed = Packed(body);
    return HeaderBlock(static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(body.size()), packed);
}

TEST_F(ReplayScriptTest, UserDataSurvivesSaveAndLoad)
{
    // Doubling a 10-character string until it reaches 200000 gives 10 × 2^15 = 327680 characters,
    // the length checked below. The Load with version 4 must fail and leave other.userdata alone.
    // The Load with version 3 must then replace the whole table, so marker is gone afterwards.
    Run("rec <- orrery.InputRecorder();"
        "rec.userdata = { name = \"stage 2\", scores = [1, 2.5, \"x\", { deep = [true, -7] }], big = \"\" };"
        "rec.userdata.big = \"abcdefghij\"; while (rec.userdata.big.len() < 200000) rec.userdata.big += rec.userdata.big;"
        "saved <- rec.Save(" + Quoted(Path("a.rep")) + ", 3);"
        "other <- orrery.InputRecorder(); other.userdata = { marker = 1 };"
        "wrongVersion <- other.Load(" + Quoted(Path("a.rep")) + ", 4);"
        "keptMarker <- other.userdata.marker;"
        "loaded <- other.Load(" + Quoted(Path("a.rep")) + ", 3);");
    EXPECT_TRUE(Bool("saved"));
    EXPECT_FALSE(Bool("wrongVersion"));
    // The failed load with the wrong version left the earlier userdata in place.
    EXPECT_EQ(Integer("keptMarker"), 1);
    ASSERT_TRUE(Bool("loaded"));
    EXPECT_TRUE(Bool("other.userdata.name == \"stage 2\""));
    EXPECT_FLOAT_EQ(Float("other.userdata.scores[1]"), 2.5f);
    EXPECT_TRUE(Bool("other.userdata.scores[2] == \"x\""));
    EXPECT_TRUE(Bool("other.userdata.scores[3].deep[0] == true"));
    EXPECT_EQ(Integer("other.userdata.scores[3].deep[1]"), -7);
    EXPECT_EQ(Integer("other.userdata.big.len()"), 327680);
    // A successful load replaces the table rather than merging into it.
    EXPECT_FALSE(Bool("\"marker\" in other.userdata"));
}

// The header stores integers in 32 bits and strings up to a NUL: a value that would load back
// changed is not saved, and the script error log says which; a float key is skipped as ever.
TEST_F(ReplayScriptTest, UserDataTheHeaderCannotCarryIsRefusedAloud)
{
    ::testing::internal::CaptureStderr();
    // 0x100000005 is 4294967301, which needs more than 32 bits. -2147483648 is the lowest value
    // that fits, so it is saved. The float key [1.5] is dropped without failing the save, which
    // leaves neg as the only key.
    Run("rec <- orrery.InputRecorder(); rec.userdata = { big = 0x100000005 };"
        "refused <- rec.Save(" + Quoted(Path("a.rep")) + ", 3);"
        "rec.userdata = { nul = \"ab\\x00cd\" }; refusedNul <- rec.Save(" + Quoted(Path("a.rep")) + ", 3);"
        "rec.userdata = { neg = -2147483648, [1.5] = 1 }; saved <- rec.Save(" + Quoted(Path("b.rep")) + ", 3);"
        "other <- orrery.InputRecorder(); loaded <- other.Load(" + Quoted(Path("b.rep")) + ", 3);");
    // The captured stderr holds the script error log, which names the key and the reason for each
    // refusal.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Bool("refused"));
    EXPECT_FALSE(Bool("refusedNul"));
    const std::string logged = "vireo: InputRecorder.Save failed: userdata of \"" + Path("a.rep") + "\" not saved: ";
    EXPECT_NE(errors.find(logged + "key big: the integer 4294967301 does not fit the format's 32 bits"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find(logged + "key nul: the string holds a NUL byte"), std::string::npos) << errors;
    // Both refused saves wrote nothing, not even a partial file.
    EXPECT_FALSE(std::filesystem::exists(Path("a.rep")));
    EXPECT_TRUE(Bool("saved"));
    ASSERT_TRUE(Bool("loaded"));
    EXPECT_EQ(Integer("other.userdata.neg"), -2147483648LL);
    // Only neg survives; the float key was skipped on save.
    EXPECT_EQ(Integer("other.userdata.len()"), 1);
}

// Refused aloud, as the values the header cannot carry are.
TEST_F(ReplayScriptTest, AValueTooLargeForTheReaderIsNotSaved)
{
    ::testing::internal::CaptureStderr();
    // Doubling from 10 characters stops at 10 × 2^17 = 1310720, past 1100000. Its serialised form
    // is 1310743 bytes, above the 1024000 cap. The plain number 12 saves and loads. Loading it
    // into a recorder whose userdata is null leaves an empty table.
    Run("rec <- orrery.InputRecorder(); rec.userdata = { big = \"\" };"
        "rec.userdata.big = \"abcdefghij\"; while (rec.userdata.big.len() < 1100000) rec.userdata.big += rec.userdata.big;"
        "saved <- rec.Save(" + Quoted(Path("big.rep")) + ", 3);"
        "rec.userdata = 12; savedNumber <- rec.Save(" + Quoted(Path("n.rep")) + ", 3);"
        "rec.userdata = null; loadedNumber <- rec.Load(" + Quoted(Path("n.rep")) + ", 3);");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Bool("saved"));
    EXPECT_NE(errors.find("vireo: InputRecorder.Save failed: userdata of \"" + Path("big.rep") +
                          "\" not saved: the value takes 1310743 bytes, more than the 1024000 a replay's header holds"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(Path("big.rep")));
    EXPECT_TRUE(Bool("savedNumber"));
    EXPECT_TRUE(Bool("loadedNumber"));
    // After the load, userdata is a table with no keys. It is neither null nor the saved integer.
    EXPECT_TRUE(Bool("typeof rec.userdata == \"table\" && rec.userdata.len() == 0"));
}

TEST_F(ReplayScriptTest, LoadHeaderFillsTheGivenTable)
{
    // LoadHeader writes the header's keys into the table given, keeping keys that are already
    // there. A non-table argument (an array here) makes it return false.
    Run("rec <- orrery.InputRecorder(); rec.userdata = { stage = 4 }; rec.Save(" + Quoted(Path("a.rep")) + ", 3);"
        "reader <- orrery.InputRecorder(); header <- { keep = 1 };"
        "filled <- reader.LoadHeader(" + Quoted(Path("a.rep")) + ", 3, header);"
        "notTable <- reader.LoadHeader(" + Quoted(Path("a.rep")) + ", 3, [1]);");
    EXPECT_TRUE(Bool("filled"));
    EXPECT_FALSE(Bool("notTable"));
    EXPECT_EQ(Integer("header.stage"), 4);
    EXPECT_EQ(Integer("header.keep"), 1);
    // LoadHeader leaves the reader's own userdata untouched.
    EXPECT_TRUE(Bool("reader.userdata.len() == 0"));
}

TEST_F(ReplayScriptTest, EnumFileListsReplaysOfTheVersionFromTheDisk)
{
    const std::string dir = Path("replays");
    std::filesystem::create_directories(dir);
    Run("rec <- orrery.InputRecorder();"
        "rec.userdata = { n = 1 }; rec.Save(" + Quoted(dir + "/one.rep") + ", 3);"
        "rec.userdata = { n = 2 }; rec.Save(" + Quoted(dir + "/two.rep") + ", 3);"
        "rec.userdata = { n = 3 }; rec.Save(" + Quoted(dir + "/old.rep") + ", 2);");
    folder_.Write("replays/notes.txt", Bytes{'h', 'i'});
    // The second call's C++ literal becomes the regular expression t.*\.rep in the script. The
    // third call passes a table instead of an array to collect into, and its result is not
    // checked.
    Run("found <- []; rec.EnumFile(" + Quoted(dir) + ", null, 3, found);"
        "filtered <- []; rec.EnumFile(" + Quoted(dir) + ", \"t.*\\\\.rep\", 3, filtered);"
        "rec.EnumFile(" + Quoted(dir) + ", null, 3, {});");
    // old.rep was saved as version 2 and notes.txt is not a replay, so only two of the four files
    // are listed for version 3.
    ASSERT_EQ(Integer("found.len()"), 2);
    EXPECT_EQ(Integer("found[0].n"), 1);
    // The listing joins folder and name with a backslash. The four C++ backslashes become one
    // backslash in the script string.
    EXPECT_TRUE(Bool("found[0].filename == " + Quoted(dir + "\\\\one.rep")));
    EXPECT_EQ(Integer("found[1].n"), 2);
    EXPECT_TRUE(Bool("found[1].filename == " + Quoted(dir + "\\\\two.rep")));
    ASSERT_EQ(Integer("filtered.len()"), 1);
    // one.rep has no 't', so only two.rep matches.
    EXPECT_EQ(Integer("filtered[0].n"), 2);
}

// A listing reads each replay's header, not the file: replays followed by megabytes of other
// bytes cost the listing their headers (and the file layer's one buffer of read-ahead each).
TEST_F(ReplayScriptTest, EnumFileReadsTheHeadersAlone)
{
    const std::string dir = Path("long");
    std::filesystem::create_directories(dir);
    constexpr std::size_t kReplays = 3;
    constexpr std::size_t kOtherBytes = 4u << 20;
    // Each replay is saved by script and then has 4 MiB of 0xA5 bytes appended after its saved
    // content. A listing that read whole files would see the count go far past the bound below.
    for (std::size_t i = 0; i < kReplays; ++i) {
        const std::string name = dir + "/r" + std::to_string(i) + ".rep";
        Run("rec <- orrery.InputRecorder(); rec.userdata = { n = " + std::to_string(i) + " };"
            "rec.Save(" + Quoted(name) + ", 3);");
        Bytes file = ReadBytes(name);
        file.resize(file.size() + kOtherBytes, 0xA5);
        folder_.Write("long/r" + std::to_string(i) + ".rep", file);
    }
    // Counts every byte the file layer delivers while the listing runs, across all three files.
    std::uint64_t delivered = 0;
    {
        // The file layer's reads are counted while the listing runs.
        struct Counting {
            // Swaps the file API's ReadBytes for a wrapper that adds up bytesRead, keeping the
            // original. The destructor puts the original back when the block closes, so later Run
            // calls and other tests see the real function.
            explicit Counting(std::uint64_t& delivered) : saved(GX4::GetFileApi().ReadBytes)
            {
                GX4::GetFileApi().ReadBytes = [this, &delivered](GX4::FileHandle handle, void* buffer,
                                                                 std::uint32_t count, std::uint32_t* bytesRead) {
                    const bool read = saved(handle, buffer, count, bytesRead);
                    delivered += *bytesRead;
                    return read;
                };
            }
            ~Counting() { GX4::GetFileApi().ReadBytes = saved; }
            decltype(GX4::FileApi::ReadBytes) saved;
        } counting(delivered);
        // rec is the recorder left from the last pass of the loop above.
        Run("found <- []; rec.EnumFile(" + Quoted(dir) + ", null, 3, found);");
    }
    ASSERT_EQ(Integer("found.len()"), static_cast<SQInteger>(kReplays));
    EXPECT_EQ(Integer("found[2].n"), 2);
    // The budget is one read buffer per replay. Reading the appended 4 MiB of any one file would
    // go past it.
    EXPECT_LE(delivered, kReplays * GX4::FileReader::kBufferBytes);
}

TEST_F(ReplayScriptTest, EnumFileRaisesAScriptErrorForBadPatterns)
{
    const std::string dir = Path("replays");
    std::filesystem::create_directories(dir);
    Run("rec <- orrery.InputRecorder(); rec.Save(" + Quoted(dir + "/one.rep") + ", 3);");
    // 64 nested groups around one\.rep are accepted and find the file. One more level (nested65)
    // is refused.
    const std::string nested64 = std::string(64, '(') + "one\\\\.rep" + std::string(64, ')');
    const std::string nested65 = "(" + nested64 + ")";
    // Each case gives a pattern, whether EnumFile must raise the invalid-pattern error, and how
    // many files it must then find. A leading '*' or an unclosed '(' is refused. 4096 characters
    // are accepted and 4097 refused. Parentheses inside a bracket class do not count as nesting.
    const struct {
        std::string pattern;
        bool error;
        int found;
    } cases[] = {
        {"*.rep", true, 0},
        {"(", true, 0},
        {std::string(4097, 'a'), true, 0},
        {std::string(4096, 'a'), false, 0},
        {nested65, true, 0},
        {nested64, false, 1},
        {"[(((((((]?one\\\\.rep", false, 1},
    };
    for (const auto& c : cases) {
        const std::string error =
            ErrorOf("found <- []; rec.EnumFile(" + Quoted(dir) + ", \"" + c.pattern + "\", 3, found);");
        // rfind(prefix, 0) == 0 tests whether the error starts with the prefix. Failure messages
        // show only the first 80 characters of long patterns.
        EXPECT_EQ(error.rfind("EnumFile: invalid pattern (", 0) == 0, c.error) << c.pattern.substr(0, 80) << ": " << error;
        if (!c.error) {
            EXPECT_EQ(Integer("found.len()"), c.found) << c.pattern.substr(0, 80);
        }
    }
}

TEST_F(ReplayScriptTest, HeaderBlocksAreUsedOnlyWhenWhole)
{
    const Bytes body = SmallTableBody();
    const Bytes packed = Packed(body);
    const auto raw = static_cast<std::uint32_t>(body.size());
    const auto packedLength = static_cast<std::uint32_t>(packed.size());
    // One byte over the 1024000 cap on a header's raw length.
    Bytes overCap(1024001, 0);
    const Bytes packedOverCap = Packed(overCap);
    Bytes corrupt = packed;
    // Flipping two bytes in the stream must make it fail to decompress or check.
    corrupt[3] ^= 0x5A;
    corrupt[4] ^= 0xA5;
    const Bytes truncated(packed.begin(), packed.end() - 4);  // the checksum missing
    // A whole stream of a body cut before its end marker.
    const Bytes cutBody(body.begin(), body.end() - 4);

    // Each case gives a header block, whether Load, LoadHeader and EnumFile accept the replay, and
    // whether key k is expected. An empty block and a block with extra bytes after the stream are
    // accepted. Any disagreement between the lengths and the stream is refused.
    const struct {
        const char* name;
        Bytes header;
        bool accepted;
        bool keyFound;
    } cases[] = {
        {"whole", HeaderBlock(packedLength, raw, packed), true, true},
        {"trailing bytes after the stream", [&] { Bytes b = HeaderBlock(packedLength, raw, packed); b.push_back(9); return b; }(), true, true},
        {"empty", Bytes{}, true, false},
        {"shorter than the lengths", Bytes{1, 2, 3, 4, 5, 6, 7}, false, false},
        {"stream longer than the block", HeaderBlock(packedLength + 1, raw, packed), false, false},
        {"raw length above the cap", HeaderBlock(static_cast<std::uint32_t>(packedOverCap.size()), 1024001, packedOverCap), false, false},
        {"raw length too small", HeaderBlock(packedLength, raw - 1, packed), false, false},
        {"raw length too large", HeaderBlock(packedLength, raw + 1, packed), false, false},
        {"corrupt stream", HeaderBlock(packedLength, raw, corrupt), false, false},
        {"stream without its end", HeaderBlock(static_cast<std::uint32_t>(truncated.size()), raw, truncated), false, false},
        {"userdata cut before its end marker", HeaderBlockOf(cutBody), false, false},
    };
    // A good replay with two entries first, so that a refused load can be seen to change nothing.
    Run("rec <- orrery.InputRecorder(); rec.SetDevice(1, orrery.InputSingle()); rec.userdata = { good = 1 };"
        "rec.Save(" + Quoted(Path("good.rep")) + ", 3);");
    // The list folder is recreated on every pass, so each listing holds only the current case's
    // replay.
    std::filesystem::create_directories(Path("list"));
    for (const auto& c : cases) {
        const std::string file = WriteReplay("case.rep", 3, c.header);
        std::filesystem::remove_all(Path("list"));
        std::filesystem::create_directories(Path("list"));
        WriteReplay("list/case.rep", 3, c.header);
        // Reloading good.rep gives two devices and userdata { good = 1 }, and marker is added on
        // top. A refused load must leave exactly that, while an accepted one replaces it all.
        Run("rec.Load(" + Quoted(Path("good.rep")) + ", 3); rec.userdata.marker <- true;"
            "loaded <- rec.Load(" + Quoted(file) + ", 3);"
            "header <- { untouched = true }; headerLoaded <- rec.LoadHeader(" + Quoted(file) + ", 3, header);"
            "listed <- []; rec.EnumFile(" + Quoted(Path("list")) + ", null, 3, listed);");
        auto recorder = Engine<Orrery::InputRecorder>("rec");
        EXPECT_EQ(Bool("loaded"), c.accepted) << c.name;
        EXPECT_EQ(Bool("headerLoaded"), c.accepted) << c.name;
        // An accepted case lists one replay and a refused one lists none.
        EXPECT_EQ(Integer("listed.len()"), c.accepted ? 1 : 0) << c.name;
        // LoadHeader adds keys without clearing the table, so untouched stays in every case,
        // accepted or refused.
        EXPECT_TRUE(Bool("header.untouched")) << c.name;
        if (c.accepted) {
            EXPECT_EQ(recorder->GetDeviceCount(), 1u) << c.name;
            EXPECT_EQ(Bool("\"k\" in rec.userdata && rec.userdata.k == 7"), c.keyFound) << c.name;
            EXPECT_EQ(Bool("\"k\" in header"), c.keyFound) << c.name;
            EXPECT_FALSE(Bool("\"marker\" in rec.userdata")) << c.name;
            EXPECT_TRUE(Bool("listed[0].filename.len() > 0")) << c.name;
            // Each listed item carries filename plus the header's keys: 2 items when k was found,
            // 1 for an empty header.
            EXPECT_EQ(Integer("listed[0].len()"), c.keyFound ? 2 : 1) << c.name;
        } else {
            // The two devices of good.rep are still there, showing the refused load changed
            // nothing.
            EXPECT_EQ(recorder->GetDeviceCount(), 2u) << c.name;
            EXPECT_TRUE(Bool("rec.userdata.marker && rec.userdata.good == 1")) << c.name;
        }
    }
}

// A header nested one level past the reader's depth (no writer here makes one) loads nothing:
// Load and LoadHeader answer false, say why, and what the recorder held stays.
TEST_F(ReplayScriptTest, AHeaderNestedPastTheReadersDepthIsRefusedAloud)
{
    const std::string file = WriteReplay("deep.rep", 3, HeaderBlockOf(NestedPastTheDepthBody()));

    // The recorder is loaded from a good replay first, so the test can check that the deep header
    // leaves those two devices and that userdata.
    Run("rec <- orrery.InputRecorder(); rec.SetDevice(1, orrery.InputSingle()); rec.userdata = { good = 1 };"
        "rec.Save(" + Quoted(Path("good.rep")) + ", 3); rec.Load(" + Quoted(Path("good.rep")) + ", 3);");
    ::testing::internal::CaptureStderr();
    Run("loaded <- rec.Load(" + Quoted(file) + ", 3);"
        "header <- { untouched = true }; headerLoaded <- rec.LoadHeader(" + Quoted(file) + ", 3, header);");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Bool("loaded"));
    EXPECT_FALSE(Bool("headerLoaded"));
    // The refused LoadHeader added nothing to the given table, which still holds only untouched.
    EXPECT_TRUE(Bool("header.untouched && header.len() == 1"));
    EXPECT_TRUE(Bool("rec.userdata.good == 1"));
    EXPECT_EQ(Engine<Orrery::InputRecorder>("rec")->GetDeviceCount(), 2u);
    EXPECT_NE(errors.find("nested deeper than 64 levels"), std::string::npos) << errors;
}

// A refused header is reported under the name of the script function that was called, with the
// file and the reason.
TEST_F(ReplayScriptTest, RefusedHeadersAreReportedByTheFunctionCalled)
{
    const Bytes body = SmallTableBody();
    // Each case gives a bad header block and the reason text that Load, LoadHeader and EnumFile
    // must log for it. The cut body is SmallTableBody without its 4-byte end tag, 17 bytes long.
    const struct {
        const char* name;
        Bytes header;
        const char* reason;
    } cases[] = {
        {"nested", HeaderBlockOf(NestedPastTheDepthBody()), "nested deeper than 64 levels"},
        {"cut", HeaderBlockOf(Bytes(body.begin(), body.end() - 4)), "cut short: its 17 bytes end before its end marker"},
    };
    for (const auto& c : cases) {
        const std::string file = WriteReplay(std::string(c.name) + ".rep", 3, c.header);
        const std::string list = Path(std::string("list-") + c.name);
        std::filesystem::create_directories(list);
        WriteReplay(std::string("list-") + c.name + "/" + c.name + ".rep", 3, c.header);
        // The same reason text must follow the file name in all three functions' messages.
        const std::string why = std::string("not loaded: the replay's header is refused: ") + c.reason;

        ::testing::internal::CaptureStderr();
        Run("rec <- orrery.InputRecorder(); loaded <- rec.Load(" + Quoted(file) + ", 3);"
            "headerLoaded <- rec.LoadHeader(" + Quoted(file) + ", 3, {});"
            "listed <- []; rec.EnumFile(" + Quoted(list) + ", null, 3, listed);");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Bool("loaded")) << c.name;
        EXPECT_FALSE(Bool("headerLoaded")) << c.name;
        EXPECT_EQ(Integer("listed.len()"), 0) << c.name;
        EXPECT_NE(errors.find("vireo: InputRecorder.Load failed: \"" + file + "\" " + why), std::string::npos) << errors;
        EXPECT_NE(errors.find("vireo: InputRecorder.LoadHeader failed: \"" + file + "\" " + why), std::string::npos) << errors;
        const std::string listed = "vireo: InputRecorder.EnumFile failed: \"" + list;
        EXPECT_NE(errors.find(listed), std::string::npos) << errors;
        // The reason must appear after the EnumFile prefix, next to the listed file's name.
        EXPECT_NE(errors.find(std::string(c.name) + ".rep\" " + why, errors.find(listed)), std::string::npos) << errors;
        // Only Load was called as Load.
        const std::size_t first = errors.find("InputRecorder.Load failed");
        EXPECT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(errors.find("InputRecorder.Load failed", first + 1), std::string::npos) << errors;
    }
}

// Every cut of a replay the script recorder saved is refused by Load, aloud: the reason names
// where the file ends. LoadHeader takes the cuts that keep the header whole; a listing reports
// only the cuts that are replays of its version at all.
TEST_F(ReplayScriptTest, CutReplaysAreRefusedAloud)
{
    // Holds an input key down during recording so the saved replay has entries after its header.
    input_->keys[44] = true;
    Run("rec <- orrery.InputRecorder(); single <- orrery.InputSingle(); single.SetDeviceAssignDefault(-1);"
        "rec.SetDevice(0, single); rec.SetDevice(1, orrery.InputSingle()); rec.userdata = { stage = 2 };"
        "rec.BeginRecord(0); single.Update(); single.Update(); single.Update(); rec.ResetDevice(0);"
        "saved <- rec.Save(" + Quoted(Path("good.rep")) + ", 3);");
    ASSERT_TRUE(Bool("saved"));
    const Bytes good = ReadBytes(Path("good.rep"));
    ASSERT_GT(good.size(), 17u);
    // The header is taken to end at 13 plus the 32-bit length stored at byte 9 of the saved file.
    // Cuts shorter than this break the header, and longer cuts keep it whole but break the
    // entries.
    const std::size_t headerEnd = 13 + GX4::LoadU32(&good[9]);
    constexpr std::size_t kVersionEnd = 9;
    std::filesystem::create_directories(Path("list"));

    std::size_t headersTaken = 0;
    // Tries every proper prefix of the saved file, from empty up to one byte short. Load must
    // refuse each of them with a "cut short" message.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::string name = "cut-" + std::to_string(cut) + ".rep";
        const Bytes bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string file = folder_.Write(name, bytes);
        folder_.Write("list/" + name, bytes);
        ::testing::internal::CaptureStderr();
        Run("loaded <- rec.Load(" + Quoted(file) + ", 3);"
            "headerLoaded <- rec.LoadHeader(" + Quoted(file) + ", 3, {});");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Bool("loaded")) << "cut at " << cut;
        const std::string why = "\"" + file + "\" not loaded: cut short: ";
        EXPECT_NE(errors.find("vireo: InputRecorder.Load failed: " + why), std::string::npos)
            << "cut at " << cut << ": " << errors;
        // LoadHeader succeeds, and logs nothing, exactly when the cut keeps the whole header.
        EXPECT_EQ(Bool("headerLoaded"), cut >= headerEnd) << "cut at " << cut;
        EXPECT_EQ(errors.find("vireo: InputRecorder.LoadHeader failed: " + why) != std::string::npos, cut < headerEnd)
            << "cut at " << cut << ": " << errors;
        headersTaken += Bool("headerLoaded") ? 1 : 0;
    }
    // Cuts headerEnd through size − 1 keep the header: size − headerEnd of them.
    EXPECT_EQ(headersTaken, good.size() - headerEnd);

    ::testing::internal::CaptureStderr();
    Run("listed <- []; rec.EnumFile(" + Quoted(Path("list")) + ", null, 3, listed);"
        "otherVersion <- rec.Load(" + Quoted(Path("good.rep")) + ", 4);");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The listing takes the same prefixes that LoadHeader took.
    EXPECT_EQ(Integer("listed.len()"), static_cast<SQInteger>(good.size() - headerEnd));
    std::size_t reported = 0;
    for (std::size_t at = errors.find("InputRecorder.EnumFile failed"); at != std::string::npos;
         at = errors.find("InputRecorder.EnumFile failed", at + 1))
        ++reported;
    // Cuts of 9 bytes up to headerEnd − 1 are recognised as version-3 replays with broken headers
    // and are reported. Shorter cuts are skipped with no message, so headerEnd − 9 reports are
    // expected.
    EXPECT_EQ(reported, headerEnd - kVersionEnd) << errors;
    EXPECT_FALSE(Bool("otherVersion"));
    // A version mismatch is its own reason and names both the file's version and the version asked
    // for.
    EXPECT_NE(errors.find("vireo: InputRecorder.Load failed: \"" + Path("good.rep") +
                          "\" not loaded: the replay is of version 3, not the 4 asked for"),
              std::string::npos)
        << errors;
}

TEST_F(ReplayScriptTest, IsFinishedFollowsRecordingAndPlaying)
{
    input_->keys[44] = true;
    // Three updates are recorded, and then four frames of playback are sampled before each update.
    // IsFinished is true before anything is recorded, false while recording and during playback,
    // and false for slot 3, which has no device. It becomes true once the three recorded frames
    // are used up.
    Run("rec <- orrery.InputRecorder(); single <- orrery.InputSingle(); single.SetDeviceAssignDefault(-1);"
        "rec.SetDevice(0, single); rec.BeginRecord(0);"
        "before <- rec.IsFinished(0); single.Update(); single.Update(); single.Update();"
        "recording <- rec.IsFinished(0); missing <- rec.IsFinished(3);"
        "rec.BeginPlay(0); playing <- [];"
        "for (local i = 0; i < 4; ++i) { playing.append(rec.IsFinished(0)); single.Update(); }"
        "held <- single.b0;");
    EXPECT_TRUE(Bool("before"));
    EXPECT_FALSE(Bool("recording"));
    EXPECT_FALSE(Bool("missing"));
    EXPECT_FALSE(Bool("playing[0]"));
    EXPECT_FALSE(Bool("playing[2]"));
    EXPECT_TRUE(Bool("playing[3]"));
    // After the replayed frames, b0 reads 3, the three frames of the held key played back.
    EXPECT_EQ(Integer("held"), 3);
}

TEST_F(ReplayScriptTest, DevicesDroppedBeforeTheRecorderAreNeverTouched)
{
    // SetDevice is given non-device values (5 and a table) and devices of three kinds, and the
    // recorder goes through record, play, reset and clear. None of this may leave a reference that
    // keeps the recorder alive.
    Run("rec <- orrery.InputRecorder();"
        "rec.SetDevice(0, orrery.InputSingle()); rec.SetDevice(1, orrery.InputGlobal());"
        "rec.SetDevice(2, orrery.InputMulti()); rec.SetDevice(3, 5); rec.SetDevice(3, {});"
        "rec.BeginRecord(0); rec.BeginPlay(1); rec.ResetDevice(0); rec.ResetDevice(2); rec.Clear();"
        "rec.SetDevice(0, orrery.InputSingle()); rec.BeginRecord(0);");
    // A weak pointer does not hold the recorder, so expiry below shows the script variable was its
    // last owner.
    std::weak_ptr<Orrery::InputRecorder> recorder = Engine<Orrery::InputRecorder>("rec");
    Run("rec = null;");
    EXPECT_TRUE(recorder.expired());
}

class RecorderNonTextPathTest : public EngineTest::ScriptObjectTest,
                                public ::testing::WithParamInterface<::Testing::NonTextPath> {};

// A recorder given a value that is no text where a file name belongs saves no file under its
// string form and answers false; the readers find nothing either.
TEST_P(RecorderNonTextPathTest, SaveWritesNoFileAndTheReadersReadNone)
{
    // The scratch folder gives a fresh working folder, so a file wrongly saved under the value's
    // string form would show up in Entries().
    const ::Testing::ScratchCurrentFolder folder("replay-path");
    const std::string value = GetParam().script;
    Run("rec <- orrery.InputRecorder(); rec.userdata = { a = 1 };"
        "saved <- rec.Save(" + value + ", 3);"
        "loaded <- rec.Load(" + value + ", 3);"
        "header <- rec.LoadHeader(" + value + ", 3, {});"
        "listed <- []; rec.EnumFile(" + value + ", null, 3, listed);");
    EXPECT_FALSE(Bool("saved"));
    EXPECT_FALSE(Bool("loaded"));
    EXPECT_FALSE(Bool("header"));
    EXPECT_TRUE(Bool("listed.len() == 0"));
    // No file or folder was created by any of the four calls.
    EXPECT_EQ(folder.Entries(), "");
}

// Each case in kNonTextPaths becomes a test named by the case's name field.
INSTANTIATE_TEST_SUITE_P(Values, RecorderNonTextPathTest, ::testing::ValuesIn(::Testing::kNonTextPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
