#pragma once

#include <cstdint>

namespace GX4 {

// zlib (RFC 1950) over whole buffers in one call. Both return the number of bytes written to
// the destination, or 0 on any failure (including a destination too small for the result).
std::uint32_t Compress(const void* source, std::uint32_t sourceLength, void* destination,
                       std::uint32_t destinationCapacity);
std::uint32_t Uncompress(const void* source, std::uint32_t sourceLength, void* destination,
                         std::uint32_t destinationCapacity);

}  // namespace GX4
