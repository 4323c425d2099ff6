#pragma once

// The rows of one locked texture level as R, G, B, A floats, each texel as the device samples
// its format: channels the format lacks read as the format's sampling rule says (L8 as grey,
// R16F with green and blue 1, X8R8G8B8 with alpha 1), 8- and 16-bit unsigned channels as 0 to 1,
// float channels as stored. Compressed levels are decoded a row of blocks at a time. The level
// must stay locked while the object reads it. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/d3d9/FormatInfo.h"

namespace Host {

class TexelRows {
public:
    // bits and pitch as LockRect gives them (rows of blocks for a compressed format).
    TexelRows(const FormatInfo& format, const void* bits, std::size_t pitch, UINT width, UINT height);

    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    // Whether the format carries alpha of its own (not always 1 when sampled).
    bool HasAlpha() const;

    // Row y (0 is the top) into width x 4 floats.
    void Read(UINT y, float* rgba);

private:
    void ReadBlockRow(UINT y, float* rgba);

    const FormatInfo& format_;
    const std::uint8_t* bits_;
    std::size_t pitch_;
    UINT width_;
    UINT height_;
    // The last row of blocks decoded: 4 rows of width texels, R, G, B, A bytes.
    std::vector<std::uint8_t> blockRows_;
    UINT decodedBlockRow_ = ~0u;
};

// Formats a texel reader can read: every colour format the device makes (not depth-stencil).
bool ReadableTexels(const FormatInfo& format);

}  // namespace Host
