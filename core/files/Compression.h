#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

// zlib (RFC 1950) over whole buffers in one call. Both return the number of bytes written to
// the destination, or 0 on any failure (including a destination too small for the result).
// The source of Uncompress is the whole stream: a stream that breaks off before its end, or
// that ends before the source's last byte, is a failure too.
std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity);
std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity);

// What one inflate of a source into a fixed destination came to, for readers that say why a
// stream is refused. The stream is whole when it ended with no source bytes after its end.
struct InflateResult {
    std::uint32_t produced = 0;
    std::uint32_t bytesAfterEnd = 0;  // source bytes behind the stream's end (0 when it did not end)
    bool ended = false;               // the stream reached its end
    bool damaged = false;             // not zlib, a data error, or more output than the destination holds
    bool Whole() const { return ended && bytesAfterEnd == 0; }
};
InflateResult InflateInto(const void* source, std::uint32_t sourceLength, void* destination,
                          std::uint32_t destinationCapacity);

// The largest output Compress can produce for a source of this many bytes.
std::uint32_t CompressBound(std::uint32_t sourceLength);

// Inflates a whole zlib stream into a buffer that grows as the output needs, never beyond
// maxLength bytes. The source is the whole stream: the result is true only when the stream ended
// properly within the limit at the source's last byte. The destination keeps what was produced;
// bytesAfterEnd, when given, receives how many source bytes followed the stream's end.
bool UncompressGrowing(const void* source, std::uint32_t sourceLength, std::vector<std::uint8_t>& destination,
                       std::size_t maxLength, std::uint32_t* bytesAfterEnd = nullptr);

}  // namespace GX4
