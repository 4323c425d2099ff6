/*
 * Decodes PNG data held in a ByteCursor through libpng, either into a picture or into a palette's
 * two tables. PngSession opens a read struct that reads through PngReadCallback over the cursor. A
 * libpng error longjmps back to each decoder's setjmp point; because the session is declared
 * before that point, its destructor still releases the structures. DecodePng either keeps 8-bit
 * palette pictures as indices or widens the accepted colour types row by row to 32-bit pixels.
 */
#include "platform/graphics/image/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace GX4 {

namespace {

constexpr std::size_t kSignatureBytes = 4;

void PngError(png_structp png, png_const_charp)
{
    // Does not return: it jumps to the decoder's setjmp, which then frees the image or words a
    // refusal.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The libpng structures of one decode, released on every path.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> row;

    ~PngSession() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }

    bool Open(ByteCursor& in)
    {
        std::uint8_t signature[kSignatureBytes];
        if (!in.Seek(0) || !in.Bytes(signature, sizeof signature) || png_sig_cmp(signature, 0, sizeof signature) != 0)
            return false;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (png == nullptr)
            return false;
        info = png_create_info_struct(png);
        if (info == nullptr)
            return false;
        png_set_read_fn(png, &in, PngReadCallback);
        png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
        png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageSide), static_cast<png_uint_32>(kMaxImageSide));
        return true;
    }
};

// Row conversions; they hold nothing that needs destroying, so a libpng error may jump over them.
void ExpandPaletteRow(std::uint8_t* target, const std::uint8_t* indices, png_uint_32 width, png_const_colorp colors,
                      int colorCount, png_const_bytep alphas, int alphaCount)
{
    for (png_uint_32 x = 0; x < width; ++x) {
        const int index = indices[x];
        // An index past the PLTE count draws black. Alpha comes from tRNS; an index past its
        // count, or a picture without tRNS (alphaCount is then 0), is opaque.
        const bool known = index < colorCount;
        target[4 * x] = known ? colors[index].blue : 0;
        target[4 * x + 1] = known ? colors[index].green : 0;
        target[4 * x + 2] = known ? colors[index].red : 0;
        target[4 * x + 3] = index < alphaCount ? alphas[index] : 255;
    }
}

void ExpandRgbRow(std::uint8_t* target, const std::uint8_t* source, png_uint_32 width, bool keyed,
                  png_const_color_16p key)
{
    for (png_uint_32 x = 0; x < width; ++x) {
        const std::uint8_t b = source[3 * x], g = source[3 * x + 1], r = source[3 * x + 2];
        target[4 * x] = b;
        target[4 * x + 1] = g;
        target[4 * x + 2] = r;
        // Only an exact match with the tRNS key becomes transparent. For example, a key of (255,
        // 0, 255) hides magenta and leaves every other colour opaque.
        target[4 * x + 3] = keyed && r == key->red && g == key->green && b == key->blue ? 0 : 255;
    }
}

// Each pixel is four 16-bit samples, 8 bytes in all; keeping byte 2i turns a sample of 0xABCD into
// 0xAB.
void NarrowRgba16Row(std::uint8_t* target, const std::uint8_t* source, png_uint_32 width)
{
    // Samples are big-endian: the high byte comes first.
    for (png_uint_32 i = 0; i < 4 * width; ++i)
        target[i] = source[2 * i];
}

}  // namespace

void PngReadCallback(png_struct_def* png, unsigned char* data, std::size_t length)
{
    auto* in = static_cast<ByteCursor*>(png_get_io_ptr(png));
    if (!in->Bytes(data, length))
        png_error(png, "truncated");
}

bool DecodePng(ByteCursor& in, Image& image, const Palette* palette)
{
    PngSession session;
    if (!session.Open(in))
        return false;
    png_structp png = session.png;
    png_infop info = session.info;
    Image::Free(image);
    // A libpng error raised while reading lands here, and the partly filled image is freed again.
    if (setjmp(png_jmpbuf(png))) {
        Image::Free(image);
        return false;
    }
    png_read_info(png, info);
    // From here on, libpng hands colour samples in blue, green, red (and alpha) order, the order
    // the image stores them in.
    png_set_bgr(png);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // Pixel depth is bit depth times channels: 8 for an 8-bit palette picture, 24 for 8-bit RGB,
    // 32 for 8-bit RGBA and 64 for 16-bit RGBA.
    const int depth = png_get_bit_depth(png, info) * png_get_channels(png, info);
    // Each row is read once, from top to bottom, which matches the stored rows only when the
    // picture is not interlaced.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    // Deflate expands at most about 1032 times, so a picture much larger than the file
    // cannot be in it: refuse before allocating.
    const std::uint64_t rawBytes = static_cast<std::uint64_t>(png_get_rowbytes(png, info) + 1) * height;
    const std::uint64_t outBytes = static_cast<std::uint64_t>(width) * height * 4;
    // rawBytes counts the filter byte before each row, so 100 pixels of 8-bit RGB give (300 + 1) x
    // height.
    if (!InflatedSizeIsPlausible(rawBytes, in.Size()) || outBytes > kMaxImageBytes)
        return false;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.stride = static_cast<std::int32_t>(width);

    const bool indexed = depth == 8 && colorType == PNG_COLOR_TYPE_PALETTE;
    // Indices are kept when a palette is given or image.format is 8. Otherwise a palette picture
    // falls through to the next branch and is widened through its PLTE.
    if (indexed && (palette != nullptr || image.format == 8)) {
        image.pixels.resize(static_cast<std::size_t>(width) * height);
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, image.pixels.data() + static_cast<std::size_t>(y) * width, nullptr);
        image.format = 8;
    } else if (indexed || (colorType == PNG_COLOR_TYPE_RGB && depth == 24) ||
               (colorType == PNG_COLOR_TYPE_RGB_ALPHA && (depth == 32 || depth == 64))) {
        png_colorp colors = nullptr;
        int colorCount = 0;
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        if (indexed)
            png_get_PLTE(png, info, &colors, &colorCount);
        // tRNS supplies per-entry alphas for indexed pictures and a single key colour for RGB
        // ones.
        const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0 &&
                             png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0;
        if (!hasTrns)
            alphaCount = 0;
        session.row.resize(png_get_rowbytes(png, info));
        image.pixels.resize(static_cast<std::size_t>(outBytes));
        for (png_uint_32 y = 0; y < height; ++y) {
            std::uint8_t* target = image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
            // 8-bit RGBA rows already match the output layout, so they go straight into the image
            // without passing through the scratch row.
            if (depth == 32) {
                png_read_row(png, target, nullptr);
                continue;
            }
            png_read_row(png, session.row.data(), nullptr);
            if (indexed)
                ExpandPaletteRow(target, session.row.data(), width, colors, colorCount, alphas, alphaCount);
            else if (depth == 24)
                ExpandRgbRow(target, session.row.data(), width, hasTrns && key != nullptr, key);
            else
                NarrowRgba16Row(target, session.row.data(), width);
        }
        image.format = 32;
    } else {
        // Grey, grey with alpha (whose 16-bit form has the pixel size of 8-bit RGBA), 16-bit RGB
        // and packed-bit pictures are not decoded.
        return false;
    }
    png_read_end(png, nullptr);
    // True for palette pictures on both paths, so a picture widened to format 32 still records
    // that it came from indices.
    image.indexedSource = indexed;
    return true;
}

bool DecodePngPalette(Palette& palette, ByteCursor& in, std::string* refusal)
{
    auto refuse = [refusal](std::string why) {
        if (refusal != nullptr)
            *refusal = std::move(why);
        return false;
    };
    PngSession session;
    if (!session.Open(in))
        return refuse("not a PNG");
    png_structp png = session.png;
    png_infop info = session.info;
    if (setjmp(png_jmpbuf(png)))
        return refuse("damaged: its PNG header chunks do not read");
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info) * png_get_channels(png, info);
    if (depth != 8)
        return refuse("a PNG of " + std::to_string(depth) + " bits a pixel has no palette of 256 colours (a palette is "
                      "read from a PNG of 8 bits a pixel)");
    png_colorp colors = nullptr;
    int colorCount = 0;
    if (png_get_PLTE(png, info, &colors, &colorCount) != 0) {
        // Entries past the PLTE count, or past kPaletteEntries, keep their earlier values.
        for (int i = 0; i < colorCount && i < static_cast<int>(kPaletteEntries); ++i) {
            palette.entries16[i] = ToA1R5G5B5(colors[i].red, colors[i].green, colors[i].blue);
            palette.entries32[i] = ToA8R8G8B8(colors[i].red, colors[i].green, colors[i].blue);
        }
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0 && png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != 0 &&
        alphas != nullptr) {
        for (int i = 0; i < alphaCount && i < static_cast<int>(kPaletteEntries); ++i) {
            // An alpha of 0 clears bit 15, the alpha bit of the 16-bit entry. In the 32-bit entry,
            // an alpha of 128 turns 0xFFFF0000 into 0x80FF0000.
            if (alphas[i] == 0)
                palette.entries16[i] &= 0x7FFF;
            palette.entries32[i] = (palette.entries32[i] & 0x00FFFFFFu) | static_cast<std::uint32_t>(alphas[i]) << 24;
        }
    }
    return true;
}

}  // namespace GX4
