#include "core/files/Compression.h"

#include <zlib.h>

#include <algorithm>

namespace GX4 {

std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity)
{
    if (destination == nullptr || destinationCapacity == 0 || (source == nullptr && sourceLength != 0))
        return 0;
    // The window and hash are sized to the source: a default deflater allocates and clears about
    // 256 KiB, which costs far more than compressing a short source. A window that spans the
    // whole source (plus the look-ahead deflate keeps) finds the same matches.
    int windowBits = 9;
    while (windowBits < 15 && (std::uint64_t{1} << windowBits) < std::uint64_t{sourceLength} + 262)
        ++windowBits;
    const int memLevel = std::clamp(windowBits - 7, 1, 8);
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = destinationCapacity;
    const int result = deflate(&stream, Z_FINISH);
    const bool ok = result == Z_STREAM_END || (result == Z_OK && stream.avail_out > 0);
    const std::uint32_t written = destinationCapacity - stream.avail_out;
    if (deflateEnd(&stream) != Z_OK || !ok)
        return 0;
    return written;
}

InflateResult InflateInto(const void* source, std::uint32_t sourceLength, void* destination,
                          std::uint32_t destinationCapacity)
{
    InflateResult outcome;
    if (source == nullptr || destination == nullptr || destinationCapacity == 0) {
        outcome.damaged = true;
        return outcome;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        outcome.damaged = true;
        return outcome;
    }
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = destinationCapacity;
    const int result = inflate(&stream, Z_NO_FLUSH);
    outcome.produced = destinationCapacity - stream.avail_out;
    outcome.ended = result == Z_STREAM_END;
    if (outcome.ended)
        outcome.bytesAfterEnd = stream.avail_in;
    // Z_OK or Z_BUF_ERROR with room left means the input ran out: a cut stream, not a damaged one.
    else if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out == 0)
        outcome.damaged = true;
    inflateEnd(&stream);
    return outcome;
}

std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity)
{
    const InflateResult outcome = InflateInto(source, sourceLength, destination, destinationCapacity);
    return outcome.Whole() ? outcome.produced : 0;
}

std::uint32_t CompressBound(std::uint32_t sourceLength)
{
    return static_cast<std::uint32_t>(compressBound(sourceLength));
}

bool UncompressGrowing(const void* source, std::uint32_t sourceLength, std::vector<std::uint8_t>& destination,
                       std::size_t maxLength, std::uint32_t* bytesAfterEnd)
{
    destination.clear();
    if (bytesAfterEnd != nullptr)
        *bytesAfterEnd = 0;
    if (source == nullptr || maxLength == 0)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    // Start near a typical ratio and double; the limit bounds what a hostile stream can claim.
    std::size_t capacity = std::min<std::size_t>(maxLength, std::max<std::size_t>(4096, std::size_t{sourceLength} * 4));
    std::size_t produced = 0;
    int result = Z_OK;
    for (;;) {
        destination.resize(capacity);
        const std::size_t room = std::min<std::size_t>(capacity - produced, 0x40000000);
        stream.next_out = destination.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (result != Z_OK)
            break;
        if (stream.avail_out != 0) {
            // All input consumed without reaching the stream's end: a truncated stream.
            result = Z_BUF_ERROR;
            break;
        }
        if (capacity == maxLength && produced == capacity) {
            result = Z_MEM_ERROR;
            break;
        }
        capacity = std::min(maxLength, capacity * 2);
    }
    destination.resize(produced);
    // Bytes left behind the stream's end were stated as part of it, so the stream is not whole.
    const std::uint32_t after = result == Z_STREAM_END ? stream.avail_in : 0;
    inflateEnd(&stream);
    if (bytesAfterEnd != nullptr)
        *bytesAfterEnd = after;
    return result == Z_STREAM_END && after == 0;
}

}  // namespace GX4
