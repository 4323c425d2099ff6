#pragma once

#include <cstdint>
#include <vector>

namespace Fixture {

// A packed bitmap file: "GXBM", reserved byte, format, width, height, stride, packed size and
// the zlib stream of the pixel bytes (passed as they are, so a test can also pack a wrong size).
std::vector<std::uint8_t> WritePackedImage(int format, std::int32_t width, std::int32_t height, std::int32_t stride,
                                           const std::vector<std::uint8_t>& pixels);

// A packed palette file: "GXPA", format byte, packed size and the zlib stream of the 256
// 16-bit entries followed by the 256 32-bit entries.
std::vector<std::uint8_t> WritePackedPalette(int format, const std::vector<std::uint16_t>& entries16,
                                             const std::vector<std::uint32_t>& entries32);

// zlib-packs bytes (level 6).
std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& bytes);

}  // namespace Fixture
