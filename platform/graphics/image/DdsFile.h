#pragma once

#include "core/files/ByteCursor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GX4 {

inline constexpr char kDdsMagic[4] = {'D', 'D', 'S', ' '};
inline constexpr std::size_t kDdsHeaderBytes = 124;
inline constexpr std::size_t kDdsDataOffset = 4 + kDdsHeaderBytes;

// One mip level of a block-compressed file: its size in pixels and where its blocks lie in
// the file.
struct DdsSurface {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t offset = 0;
    std::size_t bytes = 0;
};

// A DXT1 to DXT5 file checked against its bytes: the texture creation uploads the levels
// from the same buffer.
struct DdsDescription {
    std::uint32_t fourCC = 0;  // the FourCC as stored, "DXT1" = 0x31545844
    int dxtVersion = 0;        // 1 to 5
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t blockBytes = 0;  // 8 for DXT1, 16 for the others
    std::vector<DdsSurface> levels;
};

// True for a 2D (not cube map) DXT1..DXT5 file whose every level lies inside the data.
// Mip levels are the header's count when its mip-count flag is set, else 1.
bool ParseDds(ByteCursor& in, DdsDescription& description);

}  // namespace GX4
