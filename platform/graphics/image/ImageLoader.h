#pragma once

#include <string>

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/DdsFile.h"
#include "platform/graphics/image/Image.h"

#include <cstdint>
#include <vector>

namespace GX4 {

class PackageFileReader;
class PackageFileSystem;

// Opens path (an archive member with a package file system, else a loose file) and decodes a
// packed bitmap, a BMP or a PNG, tried in that order. The palette is only tested for null:
// given, an indexed picture stays indexed. A packed bitmap that is refused or holds no pixels
// says why in refusal when given (other refusals leave it empty).
bool LoadImage(Image& image, const char* path, const Palette* palette, PackageFileSystem* packageFileSystem,
               std::string* refusal = nullptr);

// Fills both tables of the palette from a packed palette, an 8-bit BMP or a PNG. A file that
// gives none is refused (false, with why in refusal when given) and the palette keeps what it
// had.
bool LoadPalette(const char* path, PackageFileSystem* packageFileSystem, Palette& palette,
                 std::string* refusal = nullptr);
// The same over a whole file in memory, from the cursor's start.
bool DecodePalette(ByteCursor& in, Palette& palette, std::string* refusal = nullptr);

// Reader entry points: the member is read into memory (bounded by its size) and decoded there.
// ReadPackedImage expects the reader just after the magic; the others rewind to the start.
// What the packed readers refuse is said in refusal when given.
bool ReadPackedImage(PackageFileReader& reader, Image& image, std::string* refusal = nullptr);
bool DecodeBmp(PackageFileReader& reader, Image& image, const Palette* palette);
bool DecodePng(PackageFileReader& reader, Image& image, const Palette* palette);
bool ReadPackedPalette(PackageFileReader& reader, Palette& palette, std::string* refusal = nullptr);
bool DecodeBmpPalette(Palette& palette, PackageFileReader& reader);
bool DecodePngPalette(Palette& palette, PackageFileReader& reader);

// Reads the whole DDS member into bytes and describes its levels (see ParseDds).
bool ReadDds(PackageFileReader& reader, std::vector<std::uint8_t>& bytes, DdsDescription& description);

}  // namespace GX4
