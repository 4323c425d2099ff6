#pragma once

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"

#include <cstddef>
#include <string>

struct png_struct_def;

namespace GX4 {

// Decodes a PNG from the cursor's start. Palette PNGs stay indexed when a palette is given
// or format 8 is requested; everything else becomes 32-bit blue, green, red, alpha.
bool DecodePng(ByteCursor& in, Image& image, const Palette* palette);

// Fills both tables from a PNG's PLTE and tRNS chunks (8-bit pixel depth only). Anything else
// is refused (false, with why in refusal when given) and the palette keeps what it had.
bool DecodePngPalette(Palette& palette, ByteCursor& in, std::string* refusal = nullptr);

// The read function given to libpng; the io pointer is the ByteCursor. A read past the end
// of the data is a libpng error, so a truncated file fails instead of decoding stale bytes.
void PngReadCallback(png_struct_def* png, unsigned char* data, std::size_t length);

}  // namespace GX4
