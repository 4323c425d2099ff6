#include "platform/graphics/image/BmpDecoder.h"

#include <array>
#include <bit>

namespace GX4 {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kPixelOffsetAt = 10;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitCountAt = 28;
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kColorsUsedAt = 46;
constexpr std::size_t kColorTableAt = 54;  // also where the bit-field masks sit
constexpr std::uint32_t kBitFields = 3;

bool HasSignature(ByteCursor& in)
{
    return in.Seek(0) && in.U8() == 'B' && in.U8() == 'M' && in.Ok();
}

// Pure green (0, 255, 0) is the colour key of 24-bit pictures.
constexpr std::uint32_t kGreenKey = 0xFF00FF00u;

struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
};

ChannelMask MakeChannel(std::uint32_t mask, int targetBit)
{
    if (mask == 0)
        return {};
    return {mask, targetBit - std::countr_zero(mask)};
}

std::uint32_t Place(std::uint32_t pixel, const ChannelMask& channel)
{
    const std::uint32_t bits = pixel & channel.mask;
    if (channel.shift >= 0)
        return channel.shift >= 32 ? 0 : bits << channel.shift;
    return -channel.shift >= 32 ? 0 : bits >> -channel.shift;
}

// Output format from the requested format and the stored bit count.
int ChooseFormat(int requested, int bits, bool keepIndexed)
{
    switch (requested) {
    case 0:
        if (bits <= 8)
            return keepIndexed ? 8 : 16;
        return bits;
    case 8:
        return bits <= 8 ? 8 : bits;
    case 32:
        return bits <= 24 ? 24 : 32;
    default:
        return requested;
    }
}

}  // namespace

bool DecodeBmp(ByteCursor& in, Image& image, const Palette* palette)
{
    if (!HasSignature(in))
        return false;
    const std::uint8_t* file = in.Data();
    const std::size_t fileSize = in.Size();
    if (fileSize < kFileHeaderBytes + kInfoHeaderBytes)
        return false;
    const int bits = file[kBitCountAt];
    const std::uint32_t pixelOffset = LoadU32(file + kPixelOffsetAt);
    const auto width = static_cast<std::int32_t>(LoadU32(file + kWidthAt));
    const auto height = static_cast<std::int32_t>(LoadU32(file + kHeightAt));
    const std::uint32_t compression = LoadU32(file + kCompressionAt);
    // Only whole-byte sources are read: 8-bit indices, 24-bit triples and 32-bit pixels,
    // stored bottom-up without run-length packing. Everything else is refused.
    if (bits != 8 && bits != 24 && bits != 32)
        return false;
    if (compression != 0 && !(compression == kBitFields && bits == 32))
        return false;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    const int format = ChooseFormat(image.format, bits, palette != nullptr);
    const std::uint64_t sourcePitch = ((static_cast<std::uint64_t>(bits) * width) / 8 + 3) & ~3ull;
    if (pixelOffset > fileSize || sourcePitch * height > fileSize - pixelOffset)
        return false;
    const std::int32_t stride = (width + 3) & ~3;
    const std::size_t outBytes = BytesPerPixel(format == 24 ? 32 : format);
    const bool supported = (format == 8 && bits == 8) || (format == 16 && bits <= 24) ||
                           (format == 24 && bits <= 24) || (format == 32 && bits == 32);
    if (!supported || outBytes == 0 ||
        outBytes * static_cast<std::uint64_t>(stride) * height > kMaxImageBytes)
        return false;

    // Colour table of an indexed source: at most 256 entries, and only those that lie
    // before the pixel rows; the rest read as black.
    std::array<std::uint8_t, 4 * kPaletteEntries> colorTable{};
    if (bits == 8) {
        std::uint32_t count = LoadU32(file + kColorsUsedAt);
        if (count == 0 || count > kPaletteEntries)
            count = kPaletteEntries;
        const std::size_t tableEnd = pixelOffset < fileSize ? pixelOffset : fileSize;
        const std::size_t present = tableEnd > kColorTableAt ? (tableEnd - kColorTableAt) / 4 : 0;
        if (count > present)
            count = static_cast<std::uint32_t>(present);
        for (std::size_t i = 0; i < 4 * count; ++i)
            colorTable[i] = file[kColorTableAt + i];
    }

    image.width = width;
    image.height = height;
    image.stride = stride;
    image.pixels.assign(outBytes * static_cast<std::size_t>(stride) * height, 0);
    const std::uint8_t* rows = file + pixelOffset;

    if (compression == kBitFields && format == 32) {
        if (fileSize < kColorTableAt + 16) {
            Image::Free(image);
            return false;
        }
        const ChannelMask channels[4] = {
            MakeChannel(LoadU32(file + kColorTableAt), 16), MakeChannel(LoadU32(file + kColorTableAt + 4), 8),
            MakeChannel(LoadU32(file + kColorTableAt + 8), 0), MakeChannel(LoadU32(file + kColorTableAt + 12), 24)};
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* source = rows + y * sourcePitch;
            std::uint8_t* target = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride * 4;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t pixel = LoadU32(source + 4 * x);
                std::uint32_t out = 0;
                for (const auto& channel : channels)
                    out |= Place(pixel, channel);
                StoreU32(target + 4 * x, out);
            }
        }
        image.format = 32;
        return true;
    }

    std::array<std::uint16_t, kPaletteEntries> table16{};
    std::array<std::uint32_t, kPaletteEntries> table32{};
    if (bits == 8 && format >= 16) {
        for (std::size_t i = 0; i < kPaletteEntries; ++i) {
            const std::uint8_t b = colorTable[4 * i], g = colorTable[4 * i + 1], r = colorTable[4 * i + 2];
            table16[i] = ToA1R5G5B5(r, g, b);
            table32[i] = ToA8R8G8B8(r, g, b);
        }
        table16[0] &= 0x7FFF;
        table32[0] &= 0x00FFFFFF;
    }

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = rows + y * sourcePitch;
        std::uint8_t* target = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride * outBytes;
        for (std::int32_t x = 0; x < width; ++x) {
            if (format == 8) {
                target[x] = source[x];
            } else if (bits == 8) {
                if (format == 16)
                    StoreU16(target + 2 * x, table16[source[x]]);
                else
                    StoreU32(target + 4 * x, table32[source[x]]);
            } else if (bits == 24) {
                const std::uint8_t b = source[3 * x], g = source[3 * x + 1], r = source[3 * x + 2];
                if (format == 16) {
                    std::uint16_t out = ToA1R5G5B5(r, g, b);
                    if ((r | g | b) == 0)
                        out &= 0x7FFF;  // black is the colour key of 16-bit output
                    StoreU16(target + 2 * x, out);
                } else {
                    const std::uint32_t out = ToA8R8G8B8(r, g, b);
                    StoreU32(target + 4 * x, out == kGreenKey ? 0u : out);
                }
            } else {
                StoreU32(target + 4 * x, LoadU32(source + 4 * x));
            }
        }
    }
    image.format = static_cast<std::uint8_t>(format == 24 ? 32 : format);
    return true;
}

bool DecodeBmpPalette(Palette& palette, ByteCursor& in)
{
    if (!HasSignature(in) || !in.Seek(kFileHeaderBytes))
        return false;
    std::uint8_t info[kInfoHeaderBytes];
    std::uint8_t table[4 * kPaletteEntries];
    if (!in.Bytes(info, sizeof info) || LoadU16(info + 14) != 8 || !in.Bytes(table, sizeof table))
        return false;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const std::uint8_t b = table[4 * i], g = table[4 * i + 1], r = table[4 * i + 2];
        palette.entries16[i] = ToA1R5G5B5(r, g, b);
        palette.entries32[i] = ToA8R8G8B8(r, g, b);
    }
    palette.entries16[0] &= 0x7FFF;
    palette.entries32[0] &= 0x00FFFFFF;
    return true;
}

}  // namespace GX4
