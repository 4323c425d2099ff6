#pragma once

#include <cstddef>

#include "host/d3d9/D3D9Types.h"

namespace Host {

// How a Direct3D format is stored in memory and in OpenGL.
struct FormatInfo {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT bytesPerBlock = 0;  // bytes per pixel, or per 4 x 4 block when compressed
    bool compressed = false;
    bool depthStencil = false;
    unsigned internalFormat = 0;
    unsigned pixelFormat = 0;
    unsigned pixelType = 0;
    // GL swizzle sources for r, g, b, a; 0 leaves the channel as GL fills it, kSwizzleZero reads 0
    // (GL's own name for zero is 0 as well).
    int swizzle[4] = {0, 0, 0, 0};
};

inline constexpr int kSwizzleZero = -1;

// Null for formats the stand-in cannot hold as a texture or surface.
const FormatInfo* FindFormat(D3DFORMAT format);

// Bytes of one row (of pixels, or of blocks when compressed) and the number of rows.
UINT RowPitch(const FormatInfo& info, UINT width);
UINT RowCount(const FormatInfo& info, UINT height);
std::size_t LevelBytes(const FormatInfo& info, UINT width, UINT height);

// Size of a mip level: halved per level, never below 1.
inline UINT LevelSize(UINT size, UINT level) { return (size >> level) > 0 ? (size >> level) : 1; }

}  // namespace Host
