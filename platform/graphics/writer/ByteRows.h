#pragma once

// The rows of a texture level as 8-bit R, G, B, A, for the picture files that hold 8 bits a
// channel: each channel clamped to 0..1 and rounded to the nearest of 256 steps. One thread at
// a time.

#include <cstdint>
#include <vector>

#include "host/d3d9/TexelRows.h"

namespace GX4 {

class ByteRows {
public:
    explicit ByteRows(Host::TexelRows& texels);

    UINT Width() const { return texels_.Width(); }
    UINT Height() const { return texels_.Height(); }
    bool HasAlpha() const { return texels_.HasAlpha(); }

    // Row y (0 is the top): Width() x 4 bytes, valid until the next call.
    const std::uint8_t* Row(UINT y);

private:
    Host::TexelRows& texels_;
    std::vector<float> floats_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace GX4
