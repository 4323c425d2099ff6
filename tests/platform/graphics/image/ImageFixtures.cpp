/*
 * Builds BMP, PNG and DDS files in memory from the spec structs, so tests can feed readers exact
 * bytes. BMP and DDS are written field by field with ByteWriter in little-endian order. PNG goes
 * through libpng, whose write callback appends to a vector. Each writer returns the whole file as
 * a byte vector.
 */
#include "ImageFixtures.h"

#include "tools/bytewriter/ByteWriter.h"

#include <png.h>

namespace ImageFixtures {

std::vector<std::uint8_t> WriteBmp(const BmpSpec& recipe)
{
    // Row bytes rounded up to a multiple of 4: 24 bits at width 1 give 3 bytes, (3 + 3) & ~3 = 4.
    const std::uint32_t pitch = ((recipe.bits * recipe.width) / 8 + 3) & ~3u;
    const bool fields = recipe.compression == 3;
    // Masks after a 40-byte header; a later header holds them (three from 52 bytes, four from 56).
    const std::size_t masksAfter = fields && recipe.headerBytes == 40 ? recipe.maskCount : 0;
    // Longer headers carry the masks inside them: three from 52 bytes, four from 56.
    const std::size_t masksInside = recipe.headerBytes >= 56 ? 4 : recipe.headerBytes >= 52 ? 3 : 0;
    const std::size_t tableBytes = fields ? 4 * masksAfter : recipe.colorTable.size();
    // The 14-byte file header, the info header and the table precede the pixels; a plain 40-byte
    // 24-bit file gives 54.
    const std::uint32_t pixelOffset = static_cast<std::uint32_t>(14 + recipe.headerBytes + tableBytes);
    Fixture::ByteWriter out;
    // File header: magic, total size, reserved zero, and offset of the pixels.
    out.Text("BM").U32(static_cast<std::uint32_t>(pixelOffset + pitch * recipe.rows.size())).U32(0).U32(pixelOffset);
    out.U32(recipe.headerBytes).I32(recipe.width).I32(recipe.height).U16(1).U16(static_cast<std::uint16_t>(recipe.bits));
    // Compression, image size 0, and a resolution of 2835 on both axes.
    out.U32(recipe.compression).U32(0).U32(2835).U32(2835);
    // Colors used is the number of 4-byte table entries, written only for 8 bits or fewer;
    // important colors are 0.
    out.U32(recipe.bits <= 8 ? static_cast<std::uint32_t>(recipe.colorTable.size() / 4) : 0).U32(0);
    // Gives 0 for masks that are not bitfields or not supplied.
    auto mask = [&](std::size_t i) { return fields && i < recipe.masks.size() ? recipe.masks[i] : 0u; };
    for (std::size_t i = 0; i < masksInside; ++i)
        out.U32(mask(i));
    // Fills the rest of a longer header with zeros; for example 108 - 40 - 16 = 52 bytes.
    out.Zeros(recipe.headerBytes - 40 - 4 * masksInside);
    if (fields) {
        for (std::size_t i = 0; i < masksAfter; ++i)
            out.U32(mask(i));
    } else {
        // Without bitfields the color table follows the header whole.
        out.Bytes(recipe.colorTable.data(), recipe.colorTable.size());
    }
    for (const auto& row : recipe.rows) {
        out.Bytes(row.data(), row.size());
        // Each stored row is padded with zeros up to the pitch.
        out.Zeros(pitch - row.size());
    }
    return out.Bytes();
}

namespace {

// libpng write callback: the io pointer is the output vector and each chunk of bytes is appended
// to it.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Nothing to flush when writing to memory.
void FlushPng(png_structp) {}

}  // namespace

std::vector<std::uint8_t> WritePng(const PngSpec& recipe)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the structs are freed and an empty vector is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, AppendPng, FlushPng);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    // Palette bytes are taken three at a time; a trailing one or two bytes are dropped.
    for (std::size_t i = 0; i + 2 < recipe.palette.size(); i += 3)
        colors.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    if (!colors.empty())
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_color_16 key{};
    key.red = recipe.keyRed;
    key.green = recipe.keyGreen;
    key.blue = recipe.keyBlue;
    // Palette alpha wins over a key colour; the key is written only when hasKey is set and no
    // palette alpha is given.
    if (!recipe.paletteAlpha.empty())
        png_set_tRNS(png, info, recipe.paletteAlpha.data(), static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    else if (recipe.hasKey)
        png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // png_write_image takes non-const row pointers, hence the const_cast.
    std::vector<png_bytep> rows;
    for (const auto& row : recipe.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<std::uint8_t> WriteDds(const DdsSpec& recipe)
{
    Fixture::ByteWriter out;
    // Magic, header size 124, flags with 0x20000 added only when mipCountFlag is set, then height
    // before width.
    out.Text("DDS ").U32(124).U32(0x1007 | (recipe.mipCountFlag ? 0x20000u : 0u)).U32(recipe.height).U32(recipe.width);
    // Pitch and depth are 0, then the mip count and 44 reserved bytes.
    out.U32(0).U32(0).U32(recipe.mipCount).Zeros(44);
    // Pixel format block: size 32, flags 0x4 and the four-character code, then 20 zero bytes.
    out.U32(32).U32(0x4).Text(recipe.fourCC.substr(0, 4)).Zeros(20);
    // Caps, caps2 and 12 reserved bytes end the header at 4 + 124 = 128 bytes.
    out.U32(0x1000).U32(recipe.caps2).Zeros(12);
    // Data bytes count 0, 1, 2 and so on, wrapping at 256.
    for (std::size_t i = 0; i < recipe.dataBytes; ++i)
        out.U8(static_cast<std::uint8_t>(i));
    return out.Bytes();
}

}  // namespace ImageFixtures
