#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

// zlib (RFC 1950) over whole buffers in one call. Both return the number of bytes written to
// the destination, or 0 on any failure (including a destination too small for the result).
std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity);
std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity);

// The largest output Compress can produce for a source of this many bytes.
std::uint32_t CompressBound(std::uint32_t sourceLength);

// Inflates a whole zlib stream into a buffer that grows as the output needs, never beyond
// maxLength bytes. The destination keeps what was produced; the result is true only when the
// stream ended properly within the limit.
bool UncompressGrowing(const void* source, std::uint32_t sourceLength,
                       std::vector<std::uint8_t>& destination, std::size_t maxLength);

}  // namespace GX4
