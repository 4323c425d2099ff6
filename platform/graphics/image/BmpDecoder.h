#pragma once

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"

#include <string>

namespace GX4 {

// Decodes a BMP from the cursor's whole buffer (the cursor stands at the file's start).
// The palette is only tested for null: given, an indexed picture stays indexed.
bool DecodeBmp(ByteCursor& in, Image& image, const Palette* palette);

// Fills both tables from an 8-bit BMP's colour table; entry 0 becomes transparent. Anything
// else is refused (false, with why in refusal when given) and the palette keeps what it had.
bool DecodeBmpPalette(Palette& palette, ByteCursor& in, std::string* refusal = nullptr);

}  // namespace GX4
