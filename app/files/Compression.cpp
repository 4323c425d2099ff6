/*
 * Runs zlib's deflate and inflate over whole in-memory buffers, one call each. Each sets up a
 * stack z_stream, points it at the caller's buffers, makes one pass, then ends the stream and
 * returns the byte count or 0.
 */
#include "app/files/Compression.h"

#include <zlib.h>

namespace GX4 {

std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity)
{
    // A null source is accepted only with length 0, which still compresses to a complete, empty
    // zlib stream.
    if (destination == nullptr || destinationCapacity == 0 || (source == nullptr && sourceLength != 0))
        return 0;
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = destinationCapacity;
    const int result = deflate(&stream, Z_FINISH);
    const bool ok = result == Z_STREAM_END || (result == Z_OK && stream.avail_out > 0);
    // Bytes written are the capacity minus what is left, e.g. 100 - 37 = 63.
    const std::uint32_t written = destinationCapacity - stream.avail_out;
    if (deflateEnd(&stream) != Z_OK || !ok)
        return 0;
    return written;
}

std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity)
{
    if (source == nullptr || destination == nullptr || destinationCapacity == 0)
        return 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = destinationCapacity;
    // Only one inflate call is made, so output that fills the whole destination before the stream
    // ends gives 0.
    const int result = inflate(&stream, Z_NO_FLUSH);
    const bool ok = result == Z_STREAM_END || (result == Z_OK && stream.avail_out > 0);
    const std::uint32_t produced = destinationCapacity - stream.avail_out;
    if (inflateEnd(&stream) != Z_OK || !ok)
        return 0;
    return produced;
}

}  // namespace GX4
