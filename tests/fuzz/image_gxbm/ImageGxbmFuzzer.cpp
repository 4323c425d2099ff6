#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "platform/graphics/image/ImageLoader.h"
#include "platform/graphics/image/PackedImage.h"
#include "tests/fuzz/support/RequireWholeCopy.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pixel blocks up to this size are cut or zero-padded to what the header asks for.
constexpr std::uint64_t kFittedPixelBytes = 1u << 20;

std::vector<std::uint8_t> Packed(const std::uint8_t* bytes, std::size_t size)
{
    std::vector<std::uint8_t> packed(GX4::CompressBound(static_cast<std::uint32_t>(size)));
    packed.resize(GX4::Compress(bytes, static_cast<std::uint32_t>(size), packed.data(), static_cast<std::uint32_t>(packed.size())));
    return packed;
}

// The zlib stream keeps mutated files from the pixels: here the input is the header without its
// packed size (reserved byte, format, width, height, stride) and the raw pixel bytes, which are
// fitted to the header's size when small and packed into a body; the same raw bytes packed as a
// palette's tables make a palette file.
void MakeWhole(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& paletteFile)
{
    constexpr std::size_t kFields = GX4::kPackedImageHeaderBytes - 4;
    std::vector<std::uint8_t> header(data, data + std::min(size, kFields));
    header.resize(kFields, 0);
    std::vector<std::uint8_t> pixels(data + std::min(size, kFields), data + size);
    const std::uint64_t expected = GX4::BytesPerPixel(static_cast<std::int8_t>(header[1])) *
                                   std::uint64_t{GX4::LoadU32(header.data() + 10)} * GX4::LoadU32(header.data() + 6);
    if (expected <= kFittedPixelBytes)
        pixels.resize(expected, 0);
    const std::vector<std::uint8_t> packed = Packed(pixels.data(), pixels.size());
    body = header;
    body.resize(kFields + 4);
    GX4::StoreU32(body.data() + kFields, static_cast<std::uint32_t>(packed.size()));
    body.insert(body.end(), packed.begin(), packed.end());
    paletteFile = {'G', 'X', 'P', 'A', header[1], 0, 0, 0, 0};
    const std::vector<std::uint8_t> tables = Packed(pixels.data(), pixels.size());
    GX4::StoreU32(paletteFile.data() + 5, static_cast<std::uint32_t>(tables.size()));
    paletteFile.insert(paletteFile.end(), tables.begin(), tables.end());
}

}  // namespace

// The first byte says whether the rest is a packed bitmap body (and a palette file of any form)
// as it is (bit 0 clear) or the parts MakeWhole packs. A decoded packed bitmap must be self-consistent:
// its whole rectangle copies out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> body(data + 1, data + size);
    std::vector<std::uint8_t> paletteFile = body;
    if ((data[0] & 1) != 0)
        MakeWhole(data + 1, size - 1, body, paletteFile);
    GX4::ByteCursor in(body.data(), body.size());
    GX4::Image image;
    GX4::Palette palette;
    std::string refusal;
    if (GX4::ReadPackedImage(in, image, &refusal)) {
        // One without pixels makes no texture, and says why; so does one of indices without a
        // palette, while with one it copies out.
        if (!image.pixels.empty())
            RequireWholeCopy(image, palette);
        else if (GX4::WhyWithoutPixels(image).empty())
            std::abort();
        if (GX4::WhyNoTexture(image, &palette).empty() == image.pixels.empty() ||
            GX4::WhyNoTexture(image, nullptr).empty() == (image.pixels.empty() || image.format == 8))
            std::abort();
    } else if (refusal.empty() || !image.pixels.empty()) {
        // A refused bitmap keeps no pixels and says why.
        std::abort();
    }
    GX4::ByteCursor again(paletteFile.data(), paletteFile.size());
    const GX4::Palette before = palette;
    refusal.clear();
    // A refused palette (packed, or a BMP or PNG the rest may be) is left as it was, and says why.
    if (!GX4::DecodePalette(again, palette, &refusal) &&
        (refusal.empty() || palette.entries16 != before.entries16 || palette.entries32 != before.entries32))
        std::abort();
    return 0;
}
