// How much memory loading a replay takes at its peak, counted through the global allocation
// functions of this test program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/LittleEndian.h"
#include "platform/input/InputRecorder.h"
#include "platform/input/ReplayFile.h"
#include "tests/support/CountingAllocator.h"

namespace {

// A file near the format's limit packs small (zeros inflate about 1,000 to 1): loading it takes
// the words' own size, once.
TEST(ReplayLoadMemory, AFileTakesItsWordsOnceAtThePeak) {
    constexpr std::uint32_t kRawBytes = 1u << 24;
    const std::string path = ::testing::TempDir() + "replay-load-peak.rep";
    {
        GX4::InputRecorder writer;
        writer.SetDevice(0, nullptr);
        std::vector<std::uint16_t> chunk(4096, 0x0010);
        for (std::uint32_t at = 0; at < kRawBytes / 2; at += static_cast<std::uint32_t>(chunk.size())) {
            writer.AppendWords(0, chunk, at, at + static_cast<std::uint32_t>(chunk.size()));
        }
        ASSERT_TRUE(writer.Save(path.c_str(), 1));
    }
    GX4::InputRecorder reader;
    const std::size_t before = TestSupport::LiveBytes();
    TestSupport::ResetPeakBytes();
    ASSERT_TRUE(reader.Load(path.c_str(), 1));
    const std::size_t peak = TestSupport::PeakBytes() - before;
    EXPECT_GE(peak, kRawBytes);
    EXPECT_LT(peak, kRawBytes + kRawBytes / 8) << "peak " << peak << " bytes for " << kRawBytes << " bytes of words";
    const auto record = reader.GetDeviceRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->wordCount.load(), kRawBytes / 2);
    std::vector<std::uint16_t> last(1);
    ASSERT_EQ(reader.ReadWords(0, last, kRawBytes / 2 - 1, kRawBytes / 2), 1u);
    EXPECT_EQ(last[0], 0x0010);
    std::remove(path.c_str());
}

// Entries that claim more words than a replay may hold together are refused before any of them
// is inflated: three entries of 128 MiB each, each packed small enough to pass the per-entry
// limits (written from words that do not pack, then given the claim), cost no word storage.
TEST(ReplayLoadMemory, AClaimPastTheLimitIsRefusedBeforeInflating) {
    constexpr std::uint32_t kClaim = GX4::ReplayFile::kMaxRawBytes;
    constexpr std::size_t kWordsPerEntry = 65024;  // packs to more than kClaim / 1032 bytes
    std::vector<GX4::ReplayFile::Entry> entries(3);
    std::uint32_t noise = 12345;
    for (auto& entry : entries) {
        entry.present = true;
        for (std::size_t i = 0; i < kWordsPerEntry; ++i) {
            noise = noise * 1103515245u + 12345u;
            entry.words.push_back(static_cast<std::uint16_t>(noise >> 16));
        }
    }
    std::vector<std::uint8_t> file = GX4::ReplayFile::Serialize(1, {}, entries);
    std::size_t at = 17;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t packed = GX4::LoadU32(&file[at]);
        ASSERT_GE(std::uint64_t{packed} * 1032, kClaim);
        GX4::StoreU32(&file[at + 4], kClaim);
        at += 8 + packed;
    }
    const std::string path = ::testing::TempDir() + "replay-load-claim.rep";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));

    GX4::InputRecorder reader;
    const std::size_t before = TestSupport::LiveBytes();
    TestSupport::ResetPeakBytes();
    EXPECT_FALSE(reader.Load(path.c_str(), 1));
    const std::size_t peak = TestSupport::PeakBytes() - before;
    // The file read whole, and little else.
    EXPECT_LT(peak, 2 * file.size()) << "peak " << peak << " bytes for a file of " << file.size();
    EXPECT_EQ(reader.GetRefusal().reason,
              "too large: its entries state 402653184 bytes of words, more than the 268435456 a replay may hold");
    std::remove(path.c_str());
}

}  // namespace
