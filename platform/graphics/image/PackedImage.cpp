/*
 * Decodes the packed bitmap and packed palette forms from a byte cursor, and words why a decoded
 * picture cannot become a texture. Each reader checks a fixed header, then confirms that the
 * stated packed size lies within the data. Only then does it hand exactly that span to
 * InflateStated, which must produce the stated output size whole. Refusals go through Refuse,
 * which writes the reason only when the caller passed a string and always returns false.
 */
#include "platform/graphics/image/PackedImage.h"

#include "core/files/StatedInflate.h"

#include <cstring>
#include <string>

namespace GX4 {

namespace {

bool Refuse(std::string* refusal, std::string why)
{
    if (refusal != nullptr)
        *refusal = std::move(why);
    return false;
}

std::string HoldsLess(std::size_t present, std::uint32_t stated, const char* what)
{
    return "cut short: the file holds " + std::to_string(present) + " of the " + std::to_string(stated) +
           " bytes of its packed " + what;
}

}  // namespace

bool ReadPackedImage(ByteCursor& in, Image& image, std::string* refusal)
{
    Image::Free(image);
    in.U8();  // reserved
    const int format = in.I8();
    const std::int32_t width = in.I32();
    const std::int32_t height = in.I32();
    const std::int32_t stride = in.I32();
    const std::uint32_t packedSize = in.U32();
    // The six reads are not checked one by one; the cursor's Ok tells afterwards whether any of
    // them ran past the end.
    if (!in.Ok())
        return Refuse(refusal, "cut short: it ends inside its header");
    const std::size_t bytesPerPixel = BytesPerPixel(format);
    // Because width is already known to be non-negative, stride < width also refuses a negative
    // stride, and width is bounded through stride.
    if (bytesPerPixel == 0 || width < 0 || height < 0 || stride < width || stride > kMaxImageSide ||
        height > kMaxImageSide)
        return Refuse(refusal, "damaged: format " + std::to_string(format) + ", " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels in rows of " + std::to_string(stride) +
                                   " is no picture");
    image.format = static_cast<std::uint8_t>(format);
    image.width = width;
    image.height = height;
    image.stride = stride;
    image.indexedSource = format == 8;
    // A stated size of 0 succeeds with the header fields set and no pixels; WhyWithoutPixels words
    // this case later.
    if (packedSize == 0)
        return true;
    if (!in.Has(packedSize))
        return Refuse(refusal, HoldsLess(in.Size() - in.Position(), packedSize, "pixels"));
    // Computed in 64 bits. For a format of 4 bytes per pixel, stride 64 and height 32 give 8192
    // bytes.
    const std::uint64_t expected = bytesPerPixel * static_cast<std::uint64_t>(stride) * height;
    if (!InflatedSizeIsPlausible(expected, packedSize)) {
        Image::Free(image);
        return Refuse(refusal, "damaged: its " + std::to_string(expected) + " pixel bytes cannot come out of " +
                                   std::to_string(packedSize) + " packed bytes");
    }
    // The packed size is all of the stream: it inflates whole to exactly the pixels, or not at all.
    std::string why;
    const bool whole = InflateStated(in.Data() + in.Position(), packedSize, static_cast<std::uint32_t>(expected),
                                     image.pixels, why);
    // The cursor moves past the stream whether or not it inflated, so the caller sees the same
    // position on both paths.
    in.Skip(packedSize);
    if (!whole) {
        Image::Free(image);
        return Refuse(refusal, why + " of pixels");
    }
    return true;
}

std::string WhyWithoutPixels(const Image& image)
{
    if (!image.pixels.empty())
        return {};
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    if (image.width == 0 || image.height == 0)
        return "damaged: a picture of " + size + " pixels has nothing to show";
    return "damaged: its packed size is 0, so its " + size + " pixels are missing";
}

std::string WhyNoTexture(const Image& image, const Palette* palette)
{
    std::string why = WhyWithoutPixels(image);
    if (why.empty() && image.format == 8 && palette == nullptr)
        why = "a packed bitmap of format 8 holds palette indices and no colours: it is drawn only with a palette";
    return why;
}

bool ReadPackedPalette(ByteCursor& in, Palette& palette, std::string* refusal)
{
    char magic[4];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kPackedPaletteMagic, sizeof magic) != 0)
        return Refuse(refusal, "not a packed palette");
    // The stored format byte is read only to step past it.
    in.U8();  // stored format; the caller's palette format counts
    const std::uint32_t packedSize = in.U32();
    if (!in.Ok())
        return Refuse(refusal, "cut short: it ends inside its header");
    if (!in.Has(packedSize))
        return Refuse(refusal, HoldsLess(in.Size() - in.Position(), packedSize, "palette"));
    // Both tables whole, or the caller's palette stays as it was.
    std::vector<std::uint8_t> tables;
    std::string why;
    const bool whole = InflateStated(in.Data() + in.Position(), packedSize, kPackedPaletteBytes, tables, why);
    in.Skip(packedSize);
    if (!whole)
        return Refuse(refusal, why + " of palette");
    // Entry i's 16-bit value sits at byte 2i, and its 32-bit value follows the whole 16-bit table,
    // at 2 x kPaletteEntries + 4i. The palette is written only after a whole inflate, so a refusal
    // leaves it untouched.
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        palette.entries16[i] = LoadU16(tables.data() + 2 * i);
        palette.entries32[i] = LoadU32(tables.data() + 2 * kPaletteEntries + 4 * i);
    }
    return true;
}

}  // namespace GX4
