/*
 * Tests the replay file format and the recorder's Save, Load and LoadHeader that use it. Serialize
 * and Parse work on bytes laid out in order: the mark GXRP, a zero byte, the version, the header
 * length and header block, and the entry count. Then come, for each entry, a packed length, a raw
 * length and the packed words, and, when any entry began with something held, a HELD block. The
 * tests build files with Serialize or Save, then damage or cut them. They check that a refused
 * load gives a reason starting as expected and leaves the recorder as it was, and that LoadHeader
 * reads little past the header.
 */
#include "platform/input/ReplayFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FileApi.h"
#include "core/files/FileReader.h"
#include "core/files/LittleEndian.h"
#include "platform/input/InputRecorder.h"
#include "tests/support/FifoCall.h"

namespace {

// This is 258; the refusal reasons below spell it, and kVersion + 1, in decimal.
constexpr std::uint32_t kVersion = 0x0102;
// Offsets in a file whose header block is kHeader.
constexpr std::size_t kHeaderLengthOffset = 9;
// The header block starts after the four mark bytes, one zero byte, the version and the header
// length: 4 + 1 + 4 + 4 = 13.
constexpr std::size_t kHeaderOffset = 13;
const std::vector<std::uint8_t> kHeader = {0xAA, 0xBB, 0xCC};
// kHeader is 3 bytes, so the entry count is at 16 and the first entry at 20.
constexpr std::size_t kEntryCountOffset = kHeaderOffset + 3;
constexpr std::size_t kFirstEntryOffset = kEntryCountOffset + 4;

class ReplayFileTest : public testing::Test {
protected:
    // Each test gets its own directory, named by the process id and the test name, so runs and
    // tests do not share files; TearDown removes it.
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("replay-test-" + std::to_string(::getpid()) + "-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string PathOf(const char* name) const { return (directory_ / name).string(); }

    void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A recorder holding the header, a 4-word entry, an absent entry and a 1000-word entry.
    static void Fill(GX4::InputRecorder& recorder) {
        recorder.SetHeader(kHeader.data(), static_cast<std::uint32_t>(kHeader.size()));
        recorder.SetDevice(0, nullptr);
        // Setting devices 0 and 2 leaves entry 1 existing but absent, which the round trip checks.
        recorder.SetDevice(2, nullptr);
        for (std::uint16_t word : {0x0012, 0x8005, 0x0000, 0xFFFF}) {
            recorder.PushWord(0, word);
        }
        for (int i = 0; i < 1000; ++i) {
            recorder.PushWord(2, static_cast<std::uint16_t>(i * 37));
        }
    }

    // Two present entries, of two words and one word. Neither has heldAtStart set, so no HELD
    // block is written.
    static std::vector<std::uint8_t> ValidFile() {
        std::vector<GX4::ReplayFile::Entry> entries(2);
        entries[0].present = true;
        entries[0].words = {0x0012, 0x0002};
        entries[1].present = true;
        entries[1].words = {0x0001};
        return GX4::ReplayFile::Serialize(kVersion, kHeader, entries);
    }

    std::filesystem::path directory_;
};

TEST_F(ReplayFileTest, RoundTripThroughAFile) {
    GX4::InputRecorder saved;
    Fill(saved);
    const std::string path = PathOf("round.rep");
    ASSERT_TRUE(saved.Save(path.c_str(), kVersion));

    GX4::InputRecorder loaded;
    ASSERT_TRUE(loaded.Load(path.c_str(), kVersion));
    ASSERT_EQ(loaded.GetDeviceCount(), 3u);
    ASSERT_EQ(loaded.GetHeaderLength(), 3u);
    EXPECT_EQ(loaded.GetHeaderData()[2], 0xCC);
    std::vector<std::uint16_t> words(2000);
    ASSERT_EQ(loaded.ReadWords(0, words, 0, 2000), 4u);
    EXPECT_EQ(words[1], 0x8005);
    EXPECT_EQ(words[3], 0xFFFF);
    EXPECT_NE(loaded.GetDeviceRecord(1), nullptr);  // absent on saving, empty on loading
    EXPECT_EQ(loaded.ReadWords(1, words, 0, 2000), 0u);
    ASSERT_EQ(loaded.ReadWords(2, words, 0, 2000), 1000u);
    EXPECT_EQ(words[999], static_cast<std::uint16_t>(999 * 37));
}

TEST_F(ReplayFileTest, SavedLayout) {
    const auto bytes = ValidFile();
    ASSERT_GE(bytes.size(), kFirstEntryOffset + 8);
    // After the mark comes a zero byte at 4, then the version at 5, then the header length at 9.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GXRP");
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(GX4::LoadU32(&bytes[5]), kVersion);
    EXPECT_EQ(GX4::LoadU32(&bytes[kHeaderLengthOffset]), 3u);
    EXPECT_EQ(GX4::LoadU32(&bytes[kEntryCountOffset]), 2u);
    EXPECT_EQ(GX4::LoadU32(&bytes[kFirstEntryOffset + 4]), 4u);  // raw length: 2 bytes a word
}

// A file whose recordings began with nothing held is written as files always were; what was
// held, when something was, follows the entries, and other bytes there are left alone.
TEST_F(ReplayFileTest, WhatWasHeldAtTheStartFollowsTheEntriesOnlyWhenSomethingWas) {
    auto entries = std::vector<GX4::ReplayFile::Entry>(2);
    entries[0].present = true;
    entries[0].words = {0x0012, 0x0002};
    entries[1].present = true;
    entries[1].words = {0x0001};
    const auto plain = GX4::ReplayFile::Serialize(kVersion, kHeader, entries);
    EXPECT_EQ(plain, ValidFile());
    entries[1].heldAtStart = 0x0011;
    const auto held = GX4::ReplayFile::Serialize(kVersion, kHeader, entries);
    // The block adds the mark HELD, a four-byte entry count and one 2-byte word per entry: 4 + 4 +
    // 2 * 2 bytes.
    ASSERT_EQ(held.size(), plain.size() + 4 + 4 + 2 * 2);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), held.begin()));
    EXPECT_EQ(std::string(held.begin() + plain.size(), held.begin() + plain.size() + 4), "HELD");
    // Entries with nothing held read 0 in the parsed list.
    const auto contents = GX4::ReplayFile::Parse(held, kVersion, false);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->heldAtStart, (std::vector<std::uint16_t>{0, 0x0011}));
    auto trailing = plain;
    // Bytes after the entries that do not begin with HELD are ignored, and every entry then reads
    // as nothing held.
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    const auto old = GX4::ReplayFile::Parse(trailing, kVersion, false);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->heldAtStart, (std::vector<std::uint16_t>{0, 0}));
}

TEST_F(ReplayFileTest, SaveAndLoadRefuseWhatTheyCannotOpen) {
    GX4::InputRecorder recorder;
    EXPECT_FALSE(recorder.Save(nullptr, kVersion));
    // A path inside a directory that does not exist cannot be opened, so Save fails.
    EXPECT_FALSE(recorder.Save(PathOf("missing/dir/x.rep").c_str(), kVersion));
    EXPECT_FALSE(recorder.Load(PathOf("absent.rep").c_str(), kVersion));
    EXPECT_FALSE(recorder.Load(nullptr, kVersion));
}

// Saving writes a new file beside the old one and renames it over it, so a FIFO at the path
// (or beside it) neither blocks the game thread nor receives the replay.
TEST_F(ReplayFileTest, SaveReplacesAFifoInsteadOfWritingIntoIt) {
    GX4::InputRecorder saved;
    Fill(saved);
    const std::string pipe = PathOf("pipe.rep");
    // The target itself is a FIFO. The save must replace it with a regular file holding the
    // replay, which the load then reads back.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(TestSupport::CallBesideFifo(pipe, [&] { return saved.Save(pipe.c_str(), kVersion); }));
    EXPECT_TRUE(std::filesystem::is_regular_file(pipe));
    GX4::InputRecorder loaded;
    ASSERT_TRUE(loaded.Load(pipe.c_str(), kVersion));
    std::vector<std::uint16_t> words(2000);
    EXPECT_EQ(loaded.ReadWords(2, words, 0, 2000), 1000u);

    const std::string behind = PathOf("behind.rep");
    // A FIFO at the target path plus .saving checks that the temporary file uses another name. The
    // save still works and the FIFO stays.
    ASSERT_EQ(::mkfifo((behind + ".saving").c_str(), 0600), 0);
    EXPECT_TRUE(TestSupport::CallBesideFifo(behind + ".saving", [&] { return saved.Save(behind.c_str(), kVersion); }));
    EXPECT_TRUE(loaded.Load(behind.c_str(), kVersion));
    // The temporary file has a name no one else uses: a file beside the target is left alone.
    EXPECT_TRUE(std::filesystem::is_fifo(behind + ".saving"));

    // A save that cannot finish leaves what was there.
    std::filesystem::create_directory(PathOf("folder.rep"));
    std::ofstream(PathOf("folder.rep/inside")) << "kept";
    // Replacing a directory fails. The directory's contents stay, and no .saving file is left
    // behind.
    EXPECT_FALSE(saved.Save(PathOf("folder.rep").c_str(), kVersion));
    EXPECT_TRUE(std::filesystem::exists(PathOf("folder.rep/inside")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("folder.rep.saving")));
}

TEST_F(ReplayFileTest, LoadHeaderLeavesTheEntries) {
    const std::string path = PathOf("header.rep");
    WriteFile(path, ValidFile());
    GX4::InputRecorder recorder;
    // LoadHeader replaces only the header, so the word pushed before it is still read back. A
    // different version makes it refuse.
    recorder.SetDevice(0, nullptr);
    recorder.PushWord(0, 0x0042);
    ASSERT_TRUE(recorder.LoadHeader(path.c_str(), kVersion));
    EXPECT_EQ(recorder.GetHeaderLength(), 3u);
    std::vector<std::uint16_t> words(4);
    ASSERT_EQ(recorder.ReadWords(0, words, 0, 4), 1u);
    EXPECT_EQ(words[0], 0x0042);
    EXPECT_FALSE(recorder.LoadHeader(path.c_str(), kVersion + 1));
}

// Counts the bytes the file layer hands out while it lives, and puts the real reader back.
class BytesReadCounter {
public:
    // Wraps ReadBytes, adds each call's bytesRead to delivered, and passes the result through.
    BytesReadCounter() : saved_(GX4::GetFileApi().ReadBytes) {
        GX4::GetFileApi().ReadBytes = [this](GX4::FileHandle handle, void* buffer, std::uint32_t count,
                                             std::uint32_t* bytesRead) {
            const bool read = saved_(handle, buffer, count, bytesRead);
            delivered += *bytesRead;
            return read;
        };
    }
    // Puts the saved reader back. Copying is deleted because the lambda captures this, and a copy
    // would also restore on destruction.
    ~BytesReadCounter() { GX4::GetFileApi().ReadBytes = saved_; }
    BytesReadCounter(const BytesReadCounter&) = delete;
    BytesReadCounter& operator=(const BytesReadCounter&) = delete;

    std::uint64_t delivered = 0;

private:
    decltype(GX4::FileApi::ReadBytes) saved_;
};

// A header read reads the header: whatever follows it (the entries, or many other bytes) is not
// read, so its work follows the header's bytes, not the file's. The file layer's buffer may read
// ahead one buffer's worth, no more.
TEST_F(ReplayFileTest, LoadHeaderReadsNoFurtherThanTheHeader) {
    const struct {
        const char* name;
        std::size_t headerBytes;
        std::size_t wordsAfter;
        std::size_t otherBytesAfter;
    } cases[] = {
        {"small header, many other bytes after", 3, 3, 8u << 20},
        {"small header, long entry after", 3, 1u << 20, 0},
        {"header of 200000 bytes, other bytes after", 200000, 3, 8u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> header(c.headerBytes);
        for (std::size_t i = 0; i < header.size(); ++i) {
            header[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        std::vector<GX4::ReplayFile::Entry> entries(1);
        entries[0].present = true;
        // A linear congruential sequence whose top 16 bits give words that compress poorly, so the
        // entry stays large on disk.
        std::uint32_t noise = 12345;  // words that hardly pack
        for (std::size_t i = 0; i < c.wordsAfter; ++i) {
            noise = noise * 1103515245u + 12345u;
            entries[0].words.push_back(static_cast<std::uint16_t>(noise >> 16));
        }
        auto bytes = GX4::ReplayFile::Serialize(kVersion, header, entries);
        // Pads the file with 0x5A bytes after the entries, which a header read must not reach.
        bytes.resize(bytes.size() + c.otherBytesAfter, 0x5A);
        const std::string path = PathOf("long.rep");
        WriteFile(path, bytes);

        GX4::InputRecorder recorder;
        BytesReadCounter counter;
        ASSERT_TRUE(recorder.LoadHeader(path.c_str(), kVersion));
        // The bound is the header's end, 13 plus its length, plus one buffer of read-ahead.
        EXPECT_LE(counter.delivered, kHeaderOffset + c.headerBytes + GX4::FileReader::kBufferBytes)
            << "of a file of " << bytes.size() << " bytes";
        ASSERT_EQ(recorder.GetHeaderLength(), header.size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), recorder.GetHeaderData()));
        // A header read loads no entries.
        EXPECT_EQ(recorder.GetDeviceCount(), 0u);
    }
}

struct BadFile {
    const char* name;
    // Changes a valid file's bytes in place.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // How the refusal's reason begins.
    const char* reason;
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.name; }

// Writes value at offset with GX4::StoreU32, the same store the tests read back with GX4::LoadU32.
void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    GX4::StoreU32(&bytes[offset], value);
}

class BadReplayFile : public ReplayFileTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadReplayFile, FailsAndChangesNothing) {
    auto bytes = ValidFile();
    GetParam().damage(bytes);
    const std::string path = PathOf("bad.rep");
    WriteFile(path, bytes);

    GX4::InputRecorder recorder;
    // This state is set before the load and must survive it: a 1-byte header holding 9, and entry
    // 0 holding 0x0003.
    const std::uint8_t header[] = {9};
    recorder.SetHeader(header, 1);
    recorder.SetDevice(0, nullptr);
    recorder.PushWord(0, 0x0003);
    EXPECT_FALSE(recorder.Load(path.c_str(), kVersion));
    EXPECT_THAT(recorder.GetRefusal().reason, testing::StartsWith(GetParam().reason));
    GX4::ReplayFile::Refusal refusal;
    // Parse refuses the same bytes with the same reason, so Load and Parse report one reason for
    // one file.
    EXPECT_FALSE(GX4::ReplayFile::Parse(bytes, kVersion, false, &refusal).has_value());
    EXPECT_EQ(refusal.reason, recorder.GetRefusal().reason);
    EXPECT_EQ(recorder.GetHeaderLength(), 1u);
    EXPECT_EQ(recorder.GetHeaderData()[0], 9);
    ASSERT_EQ(recorder.GetDeviceCount(), 1u);
    std::vector<std::uint16_t> words(4);
    ASSERT_EQ(recorder.ReadWords(0, words, 0, 4), 1u);
    EXPECT_EQ(words[0], 0x0003);
}

// Each case damages ValidFile at a fixed offset: the mark at 0, the zero byte at 4, the version at
// 5, the header length at 9 and the entry count at 16. Entry 0's packed and raw lengths are at 20
// and 24, and its packed words start at 28. A stated count of 0x7FFFFFFF lets entries 0 and 1
// parse and stops at entry 2's lengths. Dropping the last byte cuts entry 1's packed words.
INSTANTIATE_TEST_SUITE_P(
    Damage, BadReplayFile,
    testing::Values(
        BadFile{"WrongMagic", [](auto& b) { b[3] = 'Q'; }, "not a replay: it does not begin with \"GXRP\""},
        BadFile{"ByteAfterMagic", [](auto& b) { b[4] = 1; }, "damaged: the byte after \"GXRP\" is 1, not 0"},
        BadFile{"OtherVersion", [](auto& b) { PutU32At(b, 5, kVersion + 1); },
                "the replay is of version 259, not the 258 asked for"},
        BadFile{"Empty", [](auto& b) { b.clear(); }, "cut short: the file is empty"},
        BadFile{"CutInTheMagic", [](auto& b) { b.resize(3); }, "cut short: it ends inside its \"GXRP\" mark"},
        BadFile{"HeaderPastTheEnd", [](auto& b) { PutU32At(b, kHeaderLengthOffset, 0xFFFFFFF0u); },
                "cut short: it ends inside its header block, "},
        BadFile{"NoEntryCount", [](auto& b) { b.resize(kEntryCountOffset + 2); },
                "cut short: it ends inside its entry count"},
        BadFile{"MoreEntriesThanBytes", [](auto& b) { PutU32At(b, kEntryCountOffset, 0x7FFFFFFFu); },
                "cut short: it ends inside the lengths of entry 2 of the 2147483647 it states"},
        BadFile{"PackedPastTheEnd", [](auto& b) { PutU32At(b, kFirstEntryOffset, 0xFFFFFFFFu); },
                "cut short: it ends inside the packed words of entry 0, "},
        BadFile{"OddRawLength", [](auto& b) { PutU32At(b, kFirstEntryOffset + 4, 3); },
                "damaged: entry 0 states 3 bytes of words, an odd number"},
        BadFile{"RawLengthBeyondInflation", [](auto& b) { PutU32At(b, kFirstEntryOffset + 4, 0xFFFFFFFEu); },
                "too large: entry 0 states 4294967294 bytes of words, more than the 134217728 an entry may hold"},
        BadFile{"RawLengthPastWhatItsBytesInflateTo",
                [](auto& b) { PutU32At(b, kFirstEntryOffset + 4, GX4::LoadU32(&b[kFirstEntryOffset]) * 1032 + 2); },
                "damaged: entry 0 states "},
        BadFile{"RawLengthLongerThanTheStream", [](auto& b) { PutU32At(b, kFirstEntryOffset + 4, 6); },
                "damaged: the packed words of entry 0 do not inflate to the 6 bytes it states"},
        BadFile{"RawLengthShorterThanTheStream", [](auto& b) { PutU32At(b, kFirstEntryOffset + 4, 2); },
                "damaged: the packed words of entry 0 do not inflate to the 2 bytes it states"},
        BadFile{"BytesAfterTheStreamInsideItsPackedLength",
                [](auto& b) {
                    // Grows entry 0's packed length by 7 and inserts 7 bytes right after its
                    // stream, so they lie inside the stated packed length.
                    const std::uint32_t packed = GX4::LoadU32(&b[kFirstEntryOffset]);
                    PutU32At(b, kFirstEntryOffset, packed + 7);
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(kFirstEntryOffset + 8 + packed), 7, 0x11);
                },
                "damaged: 7 bytes follow the end of the packed words of entry 0"},
        BadFile{"BrokenStream", [](auto& b) { b[kFirstEntryOffset + 8 + 3] ^= 0xFF; },
                "damaged: the packed words of entry 0 do not inflate to the 4 bytes it states"},
        BadFile{"CutInTheLastEntry", [](auto& b) { b.pop_back(); },
                "cut short: it ends inside the packed words of entry 1, "},
        BadFile{"HeldBlockOfAnotherCount", [](auto& b) { b.insert(b.end(), {'H', 'E', 'L', 'D', 1, 0, 0, 0, 0, 0}); },
                "damaged: its held-input block is for 1 entries, not 2"},
        BadFile{"HeldBlockCut", [](auto& b) { b.insert(b.end(), {'H', 'E', 'L', 'D', 2, 0, 0, 0, 0, 0}); },
                "cut short: it ends inside its held-input block"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(ReplayFileTest, EntryWhoseCompressionFailedLoadsEmpty) {
    // An empty header and no entries put the entry count at offset 13. The added entry's packed
    // length then sits at 17 and its raw length at 21.
    auto bytes = GX4::ReplayFile::Serialize(kVersion, {}, {});
    // One entry: packed length 0 with its real raw length.
    PutU32At(bytes, 13, 1);
    bytes.resize(bytes.size() + 8);
    PutU32At(bytes, 17, 0);
    PutU32At(bytes, 21, 10);
    const auto contents = GX4::ReplayFile::Parse(bytes, kVersion, false);
    ASSERT_TRUE(contents.has_value());
    ASSERT_EQ(contents->entries.size(), 1u);
    // A packed length of 0 loads as an empty entry, whatever raw length it states, here 10.
    EXPECT_TRUE(contents->entries[0].empty());
}

// Every cut of a whole file is refused, and the reason names the field the file ends inside,
// except the cut that leaves the entries whole: that is a file of the form written before what
// was held followed the entries.
TEST_F(ReplayFileTest, EveryCutIsRefusedAndSaysWhereTheFileEnds) {
    // Entry 1 stays absent, and entry 2's heldAtStart makes the file end in a HELD block.
    std::vector<GX4::ReplayFile::Entry> entries(3);
    entries[0].present = true;
    entries[0].words = {0x0012, 0x0002, 0x8000, 0x0000, 0x0040};
    entries[2].present = true;
    entries[2].words = {1, 2, 3};
    entries[2].heldAtStart = 0x0011;
    const auto file = GX4::ReplayFile::Serialize(kVersion, kHeader, entries);

    // Each region of the file: the cuts below its end that no earlier region holds, and the
    // reason they give (empty: the cut loads).
    struct Region {
        std::size_t end;
        std::string reason;
    };
    std::vector<Region> regions = {
        {1, "cut short: the file is empty"},
        {4, "cut short: it ends inside its \"GXRP\" mark"},
        {kHeaderLengthOffset, "cut short: it ends inside its version"},
        {kHeaderOffset, "cut short: it ends inside its header length"},
        {kEntryCountOffset, "cut short: it ends inside its header block, "},
        {kFirstEntryOffset, "cut short: it ends inside its entry count"},
    };
    std::size_t at = kFirstEntryOffset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t packed = GX4::LoadU32(&file[at]);
        const std::string entry = "entry " + std::to_string(i);
        regions.push_back({at + 8, "cut short: it ends inside the lengths of " + entry + " of the 3 it states"});
        // An entry with no packed bytes has no packed-words region, so a cut past its lengths
        // falls in the next entry.
        if (packed != 0) {
            regions.push_back({at + 8 + packed, "cut short: it ends inside the packed words of " + entry + ", "});
        }
        at += 8 + packed;
    }
    // A cut exactly at the end of the entries loads, as a file without a HELD block.
    regions.push_back({at + 1, ""});
    regions.push_back({file.size(), "cut short: it ends inside its held-input block"});

    std::size_t refused = 0;
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        // The first region whose end lies above the cut holds it. A cut of 0 says empty, 1 to 3
        // the mark, 4 to 8 the version, and 9 to 12 the header length.
        const Region& region =
            *std::find_if(regions.begin(), regions.end(), [cut](const Region& r) { return cut < r.end; });
        const std::vector<std::uint8_t> bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::string path = PathOf("cut.rep");
        WriteFile(path, bytes);
        GX4::InputRecorder recorder;
        const bool loaded = recorder.Load(path.c_str(), kVersion);
        EXPECT_EQ(loaded, region.reason.empty()) << "cut at " << cut;
        EXPECT_THAT(recorder.GetRefusal().reason, testing::StartsWith(region.reason)) << "cut at " << cut;
        EXPECT_EQ(recorder.GetRefusal().reason.empty(), loaded) << "cut at " << cut;
        // ofTheVersion is set on a refusal only once the whole version is in the file, that is
        // from a cut of 9 on.
        EXPECT_EQ(recorder.GetRefusal().ofTheVersion, !loaded && cut >= kHeaderLengthOffset) << "cut at " << cut;
        refused += loaded ? 0 : 1;
        // The header alone is whole once the entry count begins.
        GX4::InputRecorder headerReader;
        // LoadHeader needs only the bytes before the entry count, so it succeeds from a cut of 16
        // on. Below that, it refuses with the same reason as Load.
        EXPECT_EQ(headerReader.LoadHeader(path.c_str(), kVersion), cut >= kEntryCountOffset) << "cut at " << cut;
        if (cut < kEntryCountOffset) {
            EXPECT_EQ(headerReader.GetRefusal().reason, recorder.GetRefusal().reason) << "cut at " << cut;
        }
    }
    // Only the one cut at the entries' end loads.
    EXPECT_EQ(refused, file.size() - 1);
}

}  // namespace
