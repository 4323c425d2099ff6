#pragma once

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"

#include <cstddef>

namespace GX4 {

inline constexpr char kPackedImageMagic[4] = {'G', 'X', 'B', 'M'};
inline constexpr char kPackedPaletteMagic[4] = {'G', 'X', 'P', 'A'};
// Reserved byte, format, width, height, stride, packed size.
inline constexpr std::size_t kPackedImageHeaderBytes = 1 + 1 + 4 + 4 + 4 + 4;

// Reads a packed bitmap body; the cursor stands just after the magic, which the caller has
// compared. A packed size of 0 gives an image without pixels.
bool ReadPackedImage(ByteCursor& in, Image& image);

// Reads a packed palette from the start of the file (magic included). A stream that does not
// inflate to the full 1536 bytes still counts as loaded once the magic matched.
bool ReadPackedPalette(ByteCursor& in, Palette& palette);

}  // namespace GX4
