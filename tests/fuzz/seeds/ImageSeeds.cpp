// Seeds of the picture readers that the project's own writers make; the pictures other programs
// make (PNG, BMP, DDS) come from make-seeds.

#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxbm/PackedImageWriter.h"

#include <string>

namespace Seeds {
namespace {

Bytes Gradient(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
    return bytes;
}

void StoreU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ImageGxbm(SeedFolder& folder)
{
    struct Form {
        int format;
        std::size_t bytesPerPixel;
    };
    for (const Form form : {Form{8, 1}, Form{16, 2}, Form{24, 3}, Form{32, 4}}) {
        const std::int32_t width = 5, height = 3, stride = 6;
        const Bytes pixels = Gradient(form.bytesPerPixel * stride * height);
        Bytes file = Fixture::WritePackedImage(form.format, width, height, stride, pixels);
        // The target's body starts after the magic, which its caller has compared.
        const Bytes body(file.begin() + 4, file.end());
        folder.Write("packed-" + std::to_string(form.format), {0}, body);
        // Reserved byte, format, width, height, stride, stream length, stream.
        folder.Write("packed-" + std::to_string(form.format) + "-cut", {0}, WithStreamCut(body, 14, 18));
        folder.Write("packed-" + std::to_string(form.format) + "-after", {0}, WithBytesAfterStream(body, 14, 18));
        // The header without its packed size and the raw pixels, which the target packs.
        Fixture::ByteWriter parts;
        parts.U8(1).U8(0).U8(static_cast<std::uint8_t>(form.format)).I32(width).I32(height).I32(stride);
        parts.Bytes(pixels.data(), pixels.size());
        folder.Write("raw-" + std::to_string(form.format), parts.Bytes());
    }
    std::vector<std::uint16_t> entries16(256);
    std::vector<std::uint32_t> entries32(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
        entries16[i] = static_cast<std::uint16_t>(0x8000 | i * 0x81);
        entries32[i] = 0xFF000000u | i * 0x010203u;
    }
    const Bytes palette = Fixture::WritePackedPalette(32, entries16, entries32);
    folder.Write("palette", {0}, palette);
    // Magic, format byte, stream length, stream.
    folder.Write("palette-cut", {0}, WithStreamCut(palette, 5, 9));
    folder.Write("palette-after", {0}, WithBytesAfterStream(palette, 5, 9));

    // Bitmaps that read whole but hold no pixels: a packed size of 0, and 0 x 0 with a stream.
    Bytes sizeZero = Fixture::WritePackedImage(32, 5, 3, 5, Gradient(4 * 5 * 3));
    sizeZero.resize(22);
    StoreU32(sizeZero, 18, 0);
    folder.Write("packed-size-0", {0}, Bytes(sizeZero.begin() + 4, sizeZero.end()));
    const Bytes empty = Fixture::WritePackedImage(32, 0, 0, 0, {});
    folder.Write("packed-0x0-stream", {0}, Bytes(empty.begin() + 4, empty.end()));
    // Palettes refused for their stated length or their tables.
    Bytes stated = palette;
    StoreU32(stated, 5, 0);
    folder.Write("palette-size-0", {0}, stated);
    StoreU32(stated, 5, 0xFFFFFFFFu);
    folder.Write("palette-size-max", {0}, stated);
    Bytes twoStreams = palette;
    const Bytes second = Fixture::Pack(Gradient(1536));
    twoStreams.insert(twoStreams.end(), second.begin(), second.end());
    StoreU32(twoStreams, 5, static_cast<std::uint32_t>(twoStreams.size() - 9));
    folder.Write("palette-two-streams", {0}, twoStreams);
    for (const std::size_t tableBytes : {std::size_t{100}, std::size_t{1535}, std::size_t{1537}}) {
        Bytes tables = {'G', 'X', 'P', 'A', 32, 0, 0, 0, 0};
        const Bytes stream = Fixture::Pack(Gradient(tableBytes));
        tables.insert(tables.end(), stream.begin(), stream.end());
        StoreU32(tables, 5, static_cast<std::uint32_t>(stream.size()));
        folder.Write("palette-tables-" + std::to_string(tableBytes), {0}, tables);
    }
}

// The parts the target makes a whole PNG of: width, height, bit depth, colour type, interlace,
// palette entries, transparency bytes, raw rows (each with its filter byte).
Bytes PngParts(std::uint8_t width, std::uint8_t height, std::uint8_t depth, std::uint8_t colourType,
               std::uint8_t interlace, std::size_t bitsPerPixel, std::uint8_t paletteEntries, std::uint8_t alphaBytes)
{
    Fixture::ByteWriter parts;
    parts.U8(width).U8(height).U8(depth).U8(colourType).U8(interlace).U8(paletteEntries);
    const Bytes palette = Gradient(3u * paletteEntries);
    parts.Bytes(palette.data(), palette.size()).U8(alphaBytes);
    const Bytes alpha = Gradient(alphaBytes);
    parts.Bytes(alpha.data(), alpha.size());
    const std::size_t rowBytes = (width * bitsPerPixel + 7) / 8;
    // Interlaced rows are only approximated: the target's reader sees a short or long stream.
    for (std::uint8_t y = 0; y < height; ++y) {
        parts.U8(static_cast<std::uint8_t>(y % 5));
        const Bytes row = Gradient(rowBytes);
        parts.Bytes(row.data(), row.size());
    }
    return parts.Bytes();
}

void ImagePng(SeedFolder& folder)
{
    struct Form {
        const char* name;
        std::uint8_t depth, colourType;
        std::size_t bitsPerPixel;
        std::uint8_t paletteEntries, alphaBytes;
    };
    for (const Form form : {Form{"gray8", 8, 0, 8, 0, 0}, Form{"gray1", 1, 0, 1, 0, 0}, Form{"gray16", 16, 0, 16, 0, 2},
                            Form{"rgb8", 8, 2, 24, 0, 6}, Form{"index4", 4, 3, 4, 16, 5}, Form{"index8", 8, 3, 8, 200, 0},
                            Form{"grayalpha8", 8, 4, 16, 0, 0}, Form{"rgba8", 8, 6, 32, 0, 0},
                            Form{"rgba16", 16, 6, 64, 0, 0}}) {
        for (const std::uint8_t indexed : {0, 1}) {
            const Bytes parts = PngParts(7, 5, form.depth, form.colourType, 0, form.bitsPerPixel, form.paletteEntries,
                                         form.alphaBytes);
            folder.Write(std::string("parts-") + form.name + (indexed ? "-indexed" : ""),
                         {static_cast<std::uint8_t>(2 | indexed)}, parts);
        }
    }
    folder.Write("parts-interlaced", {2}, PngParts(9, 9, 8, 2, 1, 24, 0, 0));
}

}  // namespace

const std::vector<SeedSet>& ImageSeeds()
{
    static const std::vector<SeedSet> sets = {{"image_gxbm", ImageGxbm}, {"image_png", ImagePng}};
    return sets;
}

}  // namespace Seeds
