#include "platform/sound/WaveReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"

namespace GX4 {

namespace {

constexpr std::uint32_t kFormatRecordBytes = 18;
constexpr std::uint32_t kTagBytes = 4;

bool ReadExactly(PackageFileReader& reader, void* destination, std::uint32_t bytes)
{
    return bytes == 0 || (reader.Read(destination, bytes) && reader.LastCount() == bytes);
}

bool ReadU32(PackageFileReader& reader, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!ReadExactly(reader, bytes, 4)) {
        return false;
    }
    value = LoadU32(bytes);
    return true;
}

bool ReadTag(PackageFileReader& reader, const char* expected)
{
    char tag[kTagBytes];
    return ReadExactly(reader, tag, kTagBytes) && std::memcmp(tag, expected, kTagBytes) == 0;
}

std::uint32_t BytesLeft(PackageFileReader& reader)
{
    const std::uint32_t size = reader.GetSize();
    const std::uint32_t position = reader.GetPosition();
    return position < size ? size - position : 0;
}

// Fills the format record from up to 18 bytes; a shorter record leaves the later fields as they
// were (zero in a fresh record).
void DecodeFormat(const std::uint8_t* bytes, std::uint32_t count, WAVEFORMATEX& format)
{
    std::uint8_t record[kFormatRecordBytes];
    std::memset(record, 0, sizeof record);
    std::memcpy(record, bytes, std::min(count, kFormatRecordBytes));
    if (count >= 2) format.wFormatTag = LoadU16(record + 0);
    if (count >= 4) format.nChannels = LoadU16(record + 2);
    if (count >= 8) format.nSamplesPerSec = LoadU32(record + 4);
    if (count >= 12) format.nAvgBytesPerSec = LoadU32(record + 8);
    if (count >= 14) format.nBlockAlign = LoadU16(record + 12);
    if (count >= 16) format.wBitsPerSample = LoadU16(record + 14);
    if (count >= 18) format.cbSize = LoadU16(record + 16);
}

// The data block of the declared size, holding the bytes the file has. A size larger than what
// is left in the file is cut to those bytes: a short file loads with the samples it holds.
bool ReadSamples(PackageFileReader& reader, std::uint32_t declaredSize, WaveData& record)
{
    const std::uint32_t size = std::min(declaredSize, BytesLeft(reader));
    record.data.reset();
    record.dataSize = 0;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
    if (!block) {
        return false;
    }
    if (size != 0) {
        reader.Read(block.get(), size);
    }
    record.data = std::move(block);
    record.dataSize = size;
    return true;
}

}  // namespace

bool ReadPackedWave(PackageFileReader& reader, WaveData& record)
{
    // "GXWA", one byte nobody reads, the 18-byte format, the data size, the samples.
    std::uint8_t header[kTagBytes + 1 + kFormatRecordBytes];
    if (!ReadExactly(reader, header, sizeof header) || std::memcmp(header, "GXWA", kTagBytes) != 0) {
        return false;
    }
    std::uint32_t dataSize = 0;
    if (!ReadU32(reader, dataSize)) {
        return false;
    }
    DecodeFormat(header + kTagBytes + 1, kFormatRecordBytes, record.format);
    return ReadSamples(reader, dataSize, record);
}

bool ReadRiffWave(PackageFileReader& reader, WaveData& record)
{
    std::uint32_t riffSize = 0;
    if (!ReadTag(reader, "RIFF") || !ReadU32(reader, riffSize) || !ReadTag(reader, "WAVE")) {
        return false;
    }
    // Chunks come in any order with any others among them (LIST, fact, bext, cue ...): those
    // are skipped. Each chunk's size must lie within the file, and an odd size is followed by a
    // pad byte. The data chunk may come before the format; it is read once both are known.
    std::uint8_t formatRecord[kFormatRecordBytes];
    std::uint32_t kept = 0;
    bool haveFormat = false;
    std::uint32_t dataAt = 0;
    std::uint32_t dataSize = 0;
    bool haveData = false;
    while (!(haveFormat && haveData)) {
        char tag[kTagBytes];
        std::uint32_t chunkBytes = 0;
        if (!ReadExactly(reader, tag, kTagBytes) || !ReadU32(reader, chunkBytes)) {
            return false;
        }
        const std::uint32_t at = reader.GetPosition();
        if (std::memcmp(tag, "data", kTagBytes) == 0) {
            // The samples may be cut short: the file holds what it holds (a short file loads
            // with the samples it has). A data chunk is the last one a short file may cut.
            if (chunkBytes == 0) {
                return false;
            }
            dataAt = at;
            dataSize = chunkBytes;
            haveData = true;
            if (haveFormat || chunkBytes >= BytesLeft(reader)) {
                break;
            }
        } else {
            if (chunkBytes > BytesLeft(reader)) {
                return false;
            }
            if (std::memcmp(tag, "fmt ", kTagBytes) == 0 && !haveFormat) {
                // A format chunk longer than the record (an extensible format) keeps its first 18 bytes.
                kept = std::min(chunkBytes, kFormatRecordBytes);
                if (!ReadExactly(reader, formatRecord, kept)) {
                    return false;
                }
                haveFormat = true;
            }
        }
        const std::uint32_t next = at + chunkBytes + (chunkBytes & 1u);
        if (next > reader.GetSize()) {
            // Only a last chunk may do without its pad byte.
            if (at + chunkBytes != reader.GetSize()) {
                return false;
            }
        }
        reader.Seek(static_cast<std::int32_t>(std::min(next, reader.GetSize())), 0);
    }
    if (!haveFormat || !haveData) {
        return false;
    }
    reader.Seek(static_cast<std::int32_t>(dataAt), 0);
    DecodeFormat(formatRecord, kept, record.format);
    return ReadSamples(reader, dataSize, record);
}

bool ReadWave(const char* path, PackageFileSystem* packageFileSystem, WaveData& record)
{
    PackageFileReader reader;
    if (path == nullptr || !reader.OpenFromPackage(path, packageFileSystem)) {
        return false;
    }
    char magic[kTagBytes];
    const bool packed = ReadExactly(reader, magic, kTagBytes) && std::memcmp(magic, "GXWA", kTagBytes) == 0;
    reader.Seek(0, 0);
    const bool read = packed ? ReadPackedWave(reader, record) : ReadRiffWave(reader, record);
    reader.Close();
    return read;
}

}  // namespace GX4
