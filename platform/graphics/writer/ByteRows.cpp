/*
 * Converts one texel row at a time from floats to bytes, reusing two scratch buffers sized once at
 * construction.
 */
#include "platform/graphics/writer/ByteRows.h"

#include <cmath>

namespace GX4 {

namespace {

std::uint8_t ToByte(float value)
{
    if (!(value > 0.0f))  // also NaN
        return 0;
    if (value >= 1.0f)
        return 255;
    // For example, 0.5 gives 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

}  // namespace

ByteRows::ByteRows(Host::TexelRows& texels)
    : texels_(texels),
      floats_(static_cast<std::size_t>(texels.Width()) * 4),
      bytes_(static_cast<std::size_t>(texels.Width()) * 4)
{
}

const std::uint8_t* ByteRows::Row(UINT y)
{
    texels_.Read(y, floats_.data());
    for (std::size_t i = 0; i < floats_.size(); ++i)
        bytes_[i] = ToByte(floats_[i]);
    return bytes_.data();
}

}  // namespace GX4
