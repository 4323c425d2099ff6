#pragma once

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"

#include <cstddef>
#include <string>

namespace GX4 {

inline constexpr char kPackedImageMagic[4] = {'G', 'X', 'B', 'M'};
inline constexpr char kPackedPaletteMagic[4] = {'G', 'X', 'P', 'A'};
// Reserved byte, format, width, height, stride, packed size.
inline constexpr std::size_t kPackedImageHeaderBytes = 1 + 1 + 4 + 4 + 4 + 4;

// Reads a packed bitmap body; the cursor stands just after the magic, which the caller has
// compared. A packed size of 0 gives an image without pixels. The packed size is all of the
// stream: a stream that is cut, damaged, ends before it or inflates to other than the header's
// pixels is refused (false, no pixels), with why in refusal when given.
bool ReadPackedImage(ByteCursor& in, Image& image, std::string* refusal = nullptr);

// Why no texture can be made of a packed bitmap that read whole (a packed size of 0, or a
// picture of no pixels); empty when it holds pixels.
std::string WhyWithoutPixels(const Image& image);

// Why no texture can be made of a packed bitmap that read whole: it holds no pixels, or it holds
// palette indices and no palette is given (the form carries no colours of its own). Empty when
// one can.
std::string WhyNoTexture(const Image& image, const Palette* palette);

// Reads a packed palette from the start of the file (magic included). Its stream must inflate
// whole to both tables (1536 bytes); anything else is refused (false, with why in refusal when
// given) and the palette keeps what it had.
bool ReadPackedPalette(ByteCursor& in, Palette& palette, std::string* refusal = nullptr);

}  // namespace GX4
