#include "core/files/Compression.h"
#include "platform/graphics/image/PngDecoder.h"
#include "tests/fuzz/support/RequireWholeCopy.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void AppendChunk(std::vector<std::uint8_t>& file, const char* type, const std::uint8_t* data, std::size_t size)
{
    const std::size_t start = file.size();
    file.resize(start + 8);
    for (int i = 0; i < 4; ++i)
        file[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    std::memcpy(file.data() + start + 4, type, 4);
    file.insert(file.end(), data, data + size);
    const auto crc = static_cast<std::uint32_t>(crc32(0, file.data() + start + 4, static_cast<uInt>(size + 4)));
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * i)));
}

// Chunk checksums and the zlib stream keep mutated files from reaching the row decoding: here
// the input gives the header fields, a palette and transparency, and the raw filtered rows, and
// the file around them is made whole. Input: width, height, bit depth, colour type, interlace,
// palette entries (0..255, three bytes each), transparency bytes (count, then the bytes), rows.
std::vector<std::uint8_t> WholePng(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 6)
        return file;
    std::uint8_t header[13] = {0, 0, 0, data[0], 0, 0, 0, data[1], data[2], data[3], 0, 0, static_cast<std::uint8_t>(data[4] & 1)};
    AppendChunk(file, "IHDR", header, sizeof header);
    std::size_t at = 5;
    const std::size_t paletteEntries = data[at++];
    const std::size_t paletteBytes = std::min<std::size_t>(3 * paletteEntries, size - at);
    if (paletteBytes != 0)
        AppendChunk(file, "PLTE", data + at, paletteBytes);
    at += paletteBytes;
    if (at < size) {
        const std::size_t alphaCount = data[at++];
        const std::size_t alphaBytes = std::min<std::size_t>(alphaCount, size - at);
        if (alphaBytes != 0)
            AppendChunk(file, "tRNS", data + at, alphaBytes);
        at += alphaBytes;
    }
    const auto rows = static_cast<std::uint32_t>(size - at);
    std::vector<std::uint8_t> packed(GX4::CompressBound(rows));
    packed.resize(GX4::Compress(data + at, rows, packed.data(), static_cast<std::uint32_t>(packed.size())));
    AppendChunk(file, "IDAT", packed.data(), packed.size());
    AppendChunk(file, "IEND", nullptr, 0);
    return file;
}

}  // namespace

// The first byte chooses indexed or expanded output (bit 0) and whether the rest is a whole file
// or the parts WholePng makes one of (bit 1); a decoded picture must copy out whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    GX4::Image image;
    GX4::Palette palette;
    const bool indexed = (data[0] & 1) != 0;
    const std::vector<std::uint8_t> file =
        (data[0] & 2) != 0 ? WholePng(data + 1, size - 1) : std::vector<std::uint8_t>(data + 1, data + size);
    GX4::ByteCursor in(file.data(), file.size());
    if (GX4::DecodePng(in, image, indexed ? &palette : nullptr))
        RequireWholeCopy(image, palette);
    GX4::ByteCursor again(file.data(), file.size());
    GX4::DecodePngPalette(palette, again);
    return 0;
}
