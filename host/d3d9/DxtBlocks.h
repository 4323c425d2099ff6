#pragma once

// The texels of one 4 x 4 block of a DXT1 to DXT5 texture, for code that reads a compressed
// level on the CPU (the texture writer). Any thread.

#include <cstdint>

#include "host/d3d9/D3D9Types.h"

namespace Host {

inline constexpr int kDxtBlockSide = 4;

// Decodes the block at `block` (8 bytes for DXT1, 16 for the others) into 16 texels of
// R, G, B, A bytes, row by row. DXT2 and DXT4 hold premultiplied colour; like the device, which
// samples them as DXT3 and DXT5, this hands the stored values over unchanged.
void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[kDxtBlockSide * kDxtBlockSide * 4]);

}  // namespace Host
