#include "platform/graphics/image/PackedImage.h"

#include "core/files/Compression.h"

#include <cstring>

namespace GX4 {

bool ReadPackedImage(ByteCursor& in, Image& image)
{
    Image::Free(image);
    in.U8();  // reserved
    const int format = in.I8();
    const std::int32_t width = in.I32();
    const std::int32_t height = in.I32();
    const std::int32_t stride = in.I32();
    const std::uint32_t packedSize = in.U32();
    if (!in.Ok())
        return false;
    const std::size_t bytesPerPixel = BytesPerPixel(format);
    if (bytesPerPixel == 0 || width < 0 || height < 0 || stride < width || stride > kMaxImageSide ||
        height > kMaxImageSide)
        return false;
    image.format = static_cast<std::uint8_t>(format);
    image.width = width;
    image.height = height;
    image.stride = stride;
    if (packedSize == 0)
        return true;
    if (!in.Has(packedSize))
        return false;
    const std::uint64_t expected = bytesPerPixel * static_cast<std::uint64_t>(stride) * height;
    if (!InflatedSizeIsPlausible(expected, packedSize))
        return false;
    image.pixels.resize(expected);
    const std::uint32_t inflated = Uncompress(in.Data() + in.Position(), packedSize, image.pixels.data(),
                                              static_cast<std::uint32_t>(expected));
    in.Skip(packedSize);
    if (inflated != expected) {
        Image::Free(image);
        return false;
    }
    return true;
}

bool ReadPackedPalette(ByteCursor& in, Palette& palette)
{
    char magic[4];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kPackedPaletteMagic, sizeof magic) != 0)
        return false;
    in.U8();  // stored format; the caller's palette format counts
    const std::uint32_t packedSize = in.U32();
    // The stream inflates over the caller's tables: entries a short or damaged stream does not
    // reach keep what the caller had.
    std::uint8_t tables[kPackedPaletteBytes];
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        StoreU16(tables + 2 * i, palette.entries16[i]);
        StoreU32(tables + 2 * kPaletteEntries + 4 * i, palette.entries32[i]);
    }
    if (in.Ok() && in.Has(packedSize)) {
        Uncompress(in.Data() + in.Position(), packedSize, tables, sizeof tables);
        in.Skip(packedSize);
    }
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        palette.entries16[i] = LoadU16(tables + 2 * i);
        palette.entries32[i] = LoadU32(tables + 2 * kPaletteEntries + 4 * i);
    }
    return true;
}

}  // namespace GX4
