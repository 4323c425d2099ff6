#pragma once

// Picture files made from a texture level, whole in memory. Files of 8 bits a channel keep an
// alpha channel only when the texture's format has one (BMP and DIB as 32-bit with an alpha
// mask, TGA 32-bit, PNG RGBA); JPG, PPM, HDR and PFM hold colour only. HDR and PFM keep float
// values above 1. Each answers false, with the array unchanged, when the picture does not fit
// the format. One thread at a time per reader of texels.

#include <cstdint>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace Host {
class TexelRows;
}

namespace GX4 {

// A Windows bitmap, rows bottom first; the DIB file format is the same file.
bool EncodeBmp(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// An uncompressed true-colour Targa file, rows top first.
bool EncodeTga(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// A binary portable pixmap (P6) of 8-bit channels.
bool EncodePpm(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// A portable float map ("PF"): 32-bit little-endian floats, rows bottom first.
bool EncodePfm(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// A Radiance picture of shared-exponent pixels (RGBE), rows top first, uncompressed.
bool EncodeRadiance(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// A baseline JPEG file.
bool EncodeJpeg(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// An 8-bit PNG file.
bool EncodePng(Host::TexelRows& texels, std::vector<std::uint8_t>& file);
// The 128 bytes that open a DDS file of `levels` mip levels stored in `format`; the levels'
// bytes, as the texture holds them, follow. False for a format DDS cannot name.
bool EncodeDdsHeader(D3DFORMAT format, UINT width, UINT height, UINT levels, std::vector<std::uint8_t>& file);

}  // namespace GX4
