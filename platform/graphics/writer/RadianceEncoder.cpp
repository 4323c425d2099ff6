#include "platform/graphics/writer/PictureEncoders.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/d3d9/TexelRows.h"
#include "platform/graphics/writer/FileBytes.h"

namespace GX4 {

namespace {

// The brightest value an exponent byte of 255 holds.
const float kBrightest = std::ldexp(255.0f / 256.0f, 127);

// Radiance holds no negative light; an infinite or unknown value becomes the brightest it holds.
float Light(float value)
{
    if (std::isnan(value) || value <= 0.0f)
        return 0.0f;
    return std::min(value, kBrightest);
}

// Three mantissas over one exponent: the brightest channel's mantissa lies in 128..255, so a
// pixel never starts with the 2, 2 that marks a run-length scanline.
void StoreRgbe(const float* rgb, std::uint8_t* rgbe)
{
    const float red = Light(rgb[0]);
    const float green = Light(rgb[1]);
    const float blue = Light(rgb[2]);
    const float brightest = std::max({red, green, blue});
    if (brightest < 1e-32f) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int exponent = 0;
    const float scale = std::frexp(brightest, &exponent) * 256.0f / brightest;
    rgbe[0] = static_cast<std::uint8_t>(std::min(255.0f, red * scale));
    rgbe[1] = static_cast<std::uint8_t>(std::min(255.0f, green * scale));
    rgbe[2] = static_cast<std::uint8_t>(std::min(255.0f, blue * scale));
    rgbe[3] = static_cast<std::uint8_t>(exponent + 128);
}

}  // namespace

bool EncodeRadiance(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    std::vector<float> row(static_cast<std::size_t>(texels.Width()) * 4);
    std::vector<std::uint8_t> made;
    made.reserve(64 + static_cast<std::size_t>(texels.Width()) * texels.Height() * 4);
    FileBytes out(made);
    out.Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(texels.Height()) + " +X " +
             std::to_string(texels.Width()) + "\n");
    for (UINT y = 0; y < texels.Height(); ++y) {
        texels.Read(y, row.data());
        for (UINT x = 0; x < texels.Width(); ++x) {
            std::uint8_t rgbe[4];
            StoreRgbe(row.data() + x * 4, rgbe);
            out.Bytes(rgbe, 4);
        }
    }
    file = std::move(made);
    return true;
}

}  // namespace GX4
