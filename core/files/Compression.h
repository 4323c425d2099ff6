#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

// zlib (RFC 1950) over whole buffers in one call. Both return the number of bytes written to
// the destination, or 0 on any failure (including a destination too small for the result).
// Uncompress stops at the stream's end; bytesAfterEnd, when given, receives how many source bytes
// followed that end (0 when the stream did not end).
std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity);
std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity, std::uint32_t* bytesAfterEnd = nullptr);

// The largest output Compress can produce for a source of this many bytes.
std::uint32_t CompressBound(std::uint32_t sourceLength);

// Inflates a whole zlib stream into a buffer that grows as the output needs, never beyond
// maxLength bytes. The source is the whole stream: the result is true only when the stream ended
// properly within the limit at the source's last byte. The destination keeps what was produced;
// bytesAfterEnd, when given, receives how many source bytes followed the stream's end.
bool UncompressGrowing(const void* source, std::uint32_t sourceLength, std::vector<std::uint8_t>& destination,
                       std::size_t maxLength, std::uint32_t* bytesAfterEnd = nullptr);

}  // namespace GX4
