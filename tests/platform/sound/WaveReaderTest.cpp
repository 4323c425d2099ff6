/*
 * Checks that GX4::ReadWave loads the wave files it should and refuses the rest, for both the
 * packed form and the RIFF form built by the test-side wave builder. Cases() builds a table of
 * rows, each holding a name, the file's bytes, whether the load should succeed, the expected data
 * size and the expected cbSize. The first test writes each row's file into a temporary folder
 * under the same name and reads it back. For rows that load, it compares the format fields and the
 * sample bytes against the one shared sample buffer. The second test covers a path that does not
 * exist and a null path.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sound/WaveReader.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every row that loads expects these fields back, so nBlockAlign is 2 channels times 2 bytes,
// which is 4.
const WAVEFORMATEX kStereo = Tools::PcmFormat(2, 44100, 16);
// Every row's data comes from this one buffer, so a loaded record is checked against its first
// dataSize bytes.
const Bytes kSamples = Tools::SineSamples(kStereo, 1000.0, 0.01, 8000.0);

// The bytes are taken by value and cut to size. The callers here only shrink files, at 20 and 30
// bytes, to end them inside the header.
Bytes Truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// dataSize and extraSize are only compared when loads is true; refused rows carry zeros that are
// never read.
struct Case {
    const char* name;
    Bytes file;
    bool loads;
    std::uint32_t dataSize;
    std::uint16_t extraSize;
};

std::vector<Case> Cases()
{
    Tools::RiffLayout extensible;
    // A 40-byte format chunk is read as its first 18 bytes; its row expects cbSize 0 back.
    extensible.formatChunkBytes = 40;
    Tools::RiffLayout withList;
    withList.listChunkBeforeData = true;
    // As sox and editors write them: odd-sized chunks with their pad byte, before and after.
    Tools::RiffLayout manyChunks;
    manyChunks.chunksBeforeFormat = {{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 's', 'o', 'x'}, {}},
                                     {"bext", Bytes(3, 0x55), {}}};
    manyChunks.chunksBeforeData = {{"fact", {0x10, 0, 0, 0}, {}}, {"cue ", Bytes(5, 1), {}}};
    manyChunks.chunksAfterData = {{"id3 ", Bytes(7, 9), {}}};
    Tools::RiffLayout dataFirst;
    dataFirst.dataBeforeFormat = true;
    Tools::RiffLayout noFormat;
    noFormat.omitFormat = true;
    Tools::RiffLayout noData;
    noData.omitData = true;
    // The LIST chunk stands where data would be, so the reader walks past a chunk and still finds
    // no data.
    noData.chunksBeforeData = {{"LIST", Bytes(4, 'x'), {}}};
    Tools::RiffLayout chunkPastTheEnd;
    // The row expects the load to fail when this chunk, before the format, runs past the file's
    // end.
    chunkPastTheEnd.chunksBeforeFormat = {{"LIST", Bytes(4, 'x'), 0x10000}};
    Tools::RiffLayout emptyData;
    // The data size is declared but left unset, and the row for empty data expects a refusal.
    emptyData.hasDeclaredDataSize = true;
    Tools::RiffLayout longData;
    longData.hasDeclaredDataSize = true;
    // The declared size is far beyond the file, yet the row expects dataSize n: the reader keeps
    // only the bytes present.
    longData.declaredDataSize = 0x7FFFFFF0;
    WAVEFORMATEX withExtra = kStereo;
    // The 18-byte format chunk carries cbSize, and the row expects the value 22 back.
    withExtra.cbSize = 22;
    Tools::RiffLayout format18;
    format18.formatChunkBytes = 18;
    // n is the expected size for all rows with samples, including those whose declared size is n +
    // 1000 or 0xFFFFFFFF.
    const auto n = static_cast<std::uint32_t>(kSamples.size());
    Bytes lyingFormat = Tools::BuildRiffWave(kStereo, kSamples);
    // In the default layout, offsets 16 to 19 hold the little-endian size of the format chunk,
    // after the 12-byte RIFF header and the "fmt " id. With byte 19 left at 0, as it is for a
    // 16-byte format, the size reads 0x00FFFFFF.
    lyingFormat[16] = 0xFF;  // format chunk size far beyond the file
    lyingFormat[17] = 0xFF;
    lyingFormat[18] = 0xFF;
    return {
        {"packed", Tools::BuildPackedWave(kStereo, kSamples), true, n, 0},
        {"packed with any fifth byte", Tools::BuildPackedWave(kStereo, kSamples, 0xA5), true, n, 0},
        {"packed with no samples", Tools::BuildPackedWave(kStereo, {}), true, 0, 0},
        {"packed, short: keeps the bytes present", Tools::BuildPackedWave(kStereo, kSamples, 0, n + 1000), true, n, 0},
        {"packed, huge size: bounded by the file", Tools::BuildPackedWave(kStereo, kSamples, 0, 0xFFFFFFFF), true, n, 0},
        {"packed header cut short", Truncated(Tools::BuildPackedWave(kStereo, kSamples), 20), false, 0, 0},
        {"riff, 16-byte format", Tools::BuildRiffWave(kStereo, kSamples), true, n, 0},
        {"riff, 18-byte format", Tools::BuildRiffWave(withExtra, kSamples, format18), true, n, 22},
        {"riff, 40-byte format keeps 18", Tools::BuildRiffWave(kStereo, kSamples, extensible), true, n, 0},
        {"riff with a chunk before data", Tools::BuildRiffWave(kStereo, kSamples, withList), true, n, 0},
        {"riff with odd chunks all around", Tools::BuildRiffWave(kStereo, kSamples, manyChunks), true, n, 0},
        {"riff with data before the format", Tools::BuildRiffWave(kStereo, kSamples, dataFirst), true, n, 0},
        {"riff without a format", Tools::BuildRiffWave(kStereo, kSamples, noFormat), false, 0, 0},
        {"riff without data", Tools::BuildRiffWave(kStereo, kSamples, noData), false, 0, 0},
        {"riff with a chunk past the end", Tools::BuildRiffWave(kStereo, kSamples, chunkPastTheEnd), false, 0, 0},
        {"riff with empty data", Tools::BuildRiffWave(kStereo, kSamples, emptyData), false, 0, 0},
        {"riff, data size beyond the file", Tools::BuildRiffWave(kStereo, kSamples, longData), true, n, 0},
        {"riff, format size beyond the file", lyingFormat, false, 0, 0},
        {"riff cut inside the header", Truncated(Tools::BuildRiffWave(kStereo, kSamples), 30), false, 0, 0},
        {"empty file", {}, false, 0, 0},
        {"not a sound file", Bytes{'O', 'g', 'g', 'S', 0, 1, 2}, false, 0, 0},
    };
}

TEST(WaveReaderTest, ReadsPackedAndRiffFilesWithinTheirBytes)
{
    // Every row overwrites the same "case.wav" inside this folder.
    SoundTest::TempFolder folder;
    for (const Case& c : Cases()) {
        const std::string path = folder.Write("case.wav", c.file);
        // Declared inside the loop, so a refused load cannot leave fields from an earlier row to
        // be checked.
        GX4::WaveData record;
        EXPECT_EQ(GX4::ReadWave(path.c_str(), nullptr, record), c.loads) << c.name;
        if (!c.loads) {
            continue;
        }
        EXPECT_EQ(record.dataSize, c.dataSize) << c.name;
        EXPECT_EQ(record.format.wFormatTag, WAVE_FORMAT_PCM) << c.name;
        EXPECT_EQ(record.format.nChannels, 2) << c.name;
        EXPECT_EQ(record.format.nSamplesPerSec, 44100u) << c.name;
        EXPECT_EQ(record.format.nBlockAlign, 4) << c.name;
        EXPECT_EQ(record.format.wBitsPerSample, 16) << c.name;
        EXPECT_EQ(record.format.cbSize, c.extraSize) << c.name;
        // ASSERT ends the test here, so the memcmp below never reads a null buffer.
        ASSERT_NE(record.data, nullptr) << c.name;
        // Only dataSize bytes are compared, which is all of kSamples in every row that loads.
        EXPECT_EQ(std::memcmp(record.data.get(), kSamples.data(), record.dataSize), 0) << c.name;
    }
}

TEST(WaveReaderTest, MissingFileAndNullPathFail)
{
    GX4::WaveData record;
    // Both calls must simply answer false.
    EXPECT_FALSE(GX4::ReadWave("/nonexistent/vireo/sound.wav", nullptr, record));
    EXPECT_FALSE(GX4::ReadWave(nullptr, nullptr, record));
}

}  // namespace
