#include "platform/graphics/image/BmpDecoder.h"

#include <algorithm>
#include <array>
#include <bit>

namespace GX4 {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kPixelOffsetAt = 10;
constexpr std::size_t kHeaderSizeAt = 14;
// The old 12-byte core header: 16-bit sizes, three-byte colour entries.
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::size_t kCoreWidthAt = 18;
constexpr std::size_t kCoreHeightAt = 20;
constexpr std::size_t kCoreBitCountAt = 24;
// The 40-byte info header and every later one that begins with it.
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitCountAt = 28;
constexpr std::size_t kCompressionAt = 30;
constexpr std::size_t kColorsUsedAt = 46;
// Bit-field masks: red, green, blue, then alpha; after a 40-byte header they follow it, in the
// later headers they are part of it (alpha from the 56-byte header on).
constexpr std::size_t kMasksAt = 54;
constexpr std::uint32_t kFirstHeaderWithAlphaMask = 56;
constexpr std::uint32_t kBitFields = 3;

// What the file header and the info header say, whichever size the info header has.
struct BmpHeader {
    std::uint32_t headerBytes = 0;
    std::uint32_t pixelOffset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    // Colour table: where it starts, bytes per entry, and the entries the file gives before
    // its pixel rows (at most 256).
    std::size_t colorTableAt = 0;
    std::size_t colorEntryBytes = 4;
    std::size_t colorCount = 0;
};

// False for a file too short for its headers or with a header size no BMP writer uses.
bool ReadHeader(const std::uint8_t* file, std::size_t fileSize, BmpHeader& header)
{
    if (fileSize < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    header.pixelOffset = LoadU32(file + kPixelOffsetAt);
    header.headerBytes = LoadU32(file + kHeaderSizeAt);
    if (header.headerBytes != kCoreHeaderBytes && header.headerBytes < kInfoHeaderBytes)
        return false;
    if (header.headerBytes > fileSize - kFileHeaderBytes)
        return false;
    std::size_t listed = 0;
    if (header.headerBytes == kCoreHeaderBytes) {
        header.width = LoadU16(file + kCoreWidthAt);
        header.height = LoadU16(file + kCoreHeightAt);
        header.bits = LoadU16(file + kCoreBitCountAt);
        header.colorEntryBytes = 3;
    } else {
        header.width = static_cast<std::int32_t>(LoadU32(file + kWidthAt));
        header.height = static_cast<std::int32_t>(LoadU32(file + kHeightAt));
        header.bits = LoadU16(file + kBitCountAt);
        header.compression = LoadU32(file + kCompressionAt);
        listed = LoadU32(file + kColorsUsedAt);
    }
    // The colour table follows the info header (and, after a 40-byte header, the masks).
    header.colorTableAt = kFileHeaderBytes + header.headerBytes;
    if (header.headerBytes == kInfoHeaderBytes && header.compression == kBitFields)
        header.colorTableAt += 12;
    if (header.bits >= 1 && header.bits <= 8) {
        std::size_t count = std::size_t{1} << header.bits;
        if (listed != 0 && listed < count)
            count = listed;
        const std::size_t tableEnd = std::min<std::size_t>(header.pixelOffset, fileSize);
        const std::size_t present =
            tableEnd > header.colorTableAt ? (tableEnd - header.colorTableAt) / header.colorEntryBytes : 0;
        header.colorCount = std::min({count, present, kPaletteEntries});
    }
    return true;
}

// The colour table as blue, green, red triples; entries the file does not give are black.
std::array<std::uint8_t, 3 * kPaletteEntries> ColorTable(const std::uint8_t* file, const BmpHeader& header)
{
    std::array<std::uint8_t, 3 * kPaletteEntries> table{};
    for (std::size_t i = 0; i < header.colorCount; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            table[3 * i + c] = file[header.colorTableAt + header.colorEntryBytes * i + c];
    return table;
}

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
    BmpHeader header;
    if (!ReadHeader(file, fileSize, header))
        return false;
    const int bits = header.bits;
    const std::uint32_t pixelOffset = header.pixelOffset;
    const std::int32_t width = header.width;
    const std::int32_t height = header.height;
    const std::uint32_t compression = header.compression;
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

    const std::array<std::uint8_t, 3 * kPaletteEntries> colorTable = ColorTable(file, header);

    image.width = width;
    image.height = height;
    image.stride = stride;
    image.pixels.assign(outBytes * static_cast<std::size_t>(stride) * height, 0);
    const std::uint8_t* rows = file + pixelOffset;

    if (compression == kBitFields && format == 32) {
        // A 40-byte header is followed by three masks, or by four when the pixel rows leave room
        // for them; later headers hold the alpha mask from 56 bytes on. A file without an alpha
        // mask, or with an empty one (the "X8 R8 G8 B8" form), has no alpha: it is opaque.
        const bool hasAlphaMask = header.headerBytes >= kFirstHeaderWithAlphaMask ||
                                  (header.headerBytes == kInfoHeaderBytes && pixelOffset >= kMasksAt + 16);
        if (fileSize < kMasksAt + (hasAlphaMask ? 16 : 12)) {
            Image::Free(image);
            return false;
        }
        const std::uint32_t alphaMask = hasAlphaMask ? LoadU32(file + kMasksAt + 12) : 0;
        const std::uint32_t opaque = alphaMask == 0 ? 0xFF000000u : 0;
        const ChannelMask channels[4] = {
            MakeChannel(LoadU32(file + kMasksAt), 16), MakeChannel(LoadU32(file + kMasksAt + 4), 8),
            MakeChannel(LoadU32(file + kMasksAt + 8), 0), MakeChannel(alphaMask, 24)};
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* source = rows + y * sourcePitch;
            std::uint8_t* target = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride * 4;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t pixel = LoadU32(source + 4 * x);
                std::uint32_t out = opaque;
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
            const std::uint8_t b = colorTable[3 * i], g = colorTable[3 * i + 1], r = colorTable[3 * i + 2];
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
    image.indexedSource = bits == 8;
    return true;
}

bool DecodeBmpPalette(Palette& palette, ByteCursor& in, std::string* refusal)
{
    BmpHeader header;
    std::string why;
    if (!HasSignature(in))
        why = "not a BMP";
    else if (!ReadHeader(in.Data(), in.Size(), header))
        why = "damaged: its BMP header is cut short or of no known size";
    else if (header.bits != 8)
        why = "a " + std::to_string(header.bits) + "-bit BMP has no palette of 256 colours (a palette is read from an "
              "8-bit BMP)";
    if (!why.empty()) {
        if (refusal != nullptr)
            *refusal = std::move(why);
        return false;
    }
    const std::array<std::uint8_t, 3 * kPaletteEntries> table = ColorTable(in.Data(), header);
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        const std::uint8_t b = table[3 * i], g = table[3 * i + 1], r = table[3 * i + 2];
        palette.entries16[i] = ToA1R5G5B5(r, g, b);
        palette.entries32[i] = ToA8R8G8B8(r, g, b);
    }
    palette.entries16[0] &= 0x7FFF;
    palette.entries32[0] &= 0x00FFFFFF;
    return true;
}

}  // namespace GX4
