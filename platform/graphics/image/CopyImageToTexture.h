#pragma once

#include "platform/graphics/image/Image.h"

#include <cstddef>
#include <cstdint>

namespace GX4 {

// Copies the image rectangle (left, top, width, height) into a locked texture level whose rows
// are pitch bytes apart and which holds destinationBytes bytes. Format 8 goes through the
// palette's 16- or 32-bit table (a palette is required). Returns false, copying nothing, when
// the rectangle does not lie inside the image buffer or the level is too small for it.
bool CopyImageToTexture(int format, std::uint8_t* destination, const Image& image, std::uint32_t pitch,
                        const Palette* palette, std::size_t destinationBytes);

}  // namespace GX4
