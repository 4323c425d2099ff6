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

std::uint16_t LoadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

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
    std::uint32_t formatBytes = 0;
    if (!ReadTag(reader, "RIFF") || !ReadU32(reader, riffSize) || !ReadTag(reader, "WAVE") ||
        !ReadTag(reader, "fmt ") || !ReadU32(reader, formatBytes)) {
        return false;
    }
    // A format chunk longer than the record (an extensible format) keeps its first 18 bytes.
    if (formatBytes > BytesLeft(reader)) {
        return false;
    }
    std::uint8_t formatRecord[kFormatRecordBytes];
    const std::uint32_t kept = std::min(formatBytes, kFormatRecordBytes);
    if (!ReadExactly(reader, formatRecord, kept)) {
        return false;
    }
    if (formatBytes > kept) {
        reader.Seek(static_cast<std::int32_t>(formatBytes - kept), 1);
    }
    std::uint32_t dataSize = 0;
    if (!ReadTag(reader, "data") || !ReadU32(reader, dataSize) || dataSize == 0) {
        return false;
    }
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
