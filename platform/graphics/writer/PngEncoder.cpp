#include "platform/graphics/writer/PictureEncoders.h"

#include <png.h>

#include <new>

#include "platform/graphics/writer/ByteRows.h"

namespace GX4 {

namespace {

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        file->insert(file->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Jumps back to the encoder: an exception must not cross the library, nor a jump leave a
    // handler.
    if (!grown)
        png_error(png, "no memory for the file");
}

void NoFlush(png_structp) {}

// Owns the library's write state. Kept apart from the function that calls setjmp so that
// nothing with a destructor lives in the frame a jump skips.
struct Writing {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~Writing() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool Write(Writing& state, ByteRows& rows, std::vector<std::uint8_t>& made)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_write_fn(state.png, &made, &Append, &NoFlush);
    const bool alpha = rows.HasAlpha();
    png_set_IHDR(state.png, state.info, rows.Width(), rows.Height(), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    if (!alpha)
        png_set_filler(state.png, 0, PNG_FILLER_AFTER);  // the rows' fourth byte is left out
    for (UINT y = 0; y < rows.Height(); ++y)
        png_write_row(state.png, rows.Row(y));
    png_write_end(state.png, nullptr);
    return true;
}

}  // namespace

bool EncodePng(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    ByteRows rows(texels);
    if (rows.Width() > PNG_USER_WIDTH_MAX || rows.Height() > PNG_USER_HEIGHT_MAX)
        return false;
    Writing state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    std::vector<std::uint8_t> made;
    if (state.info == nullptr || !Write(state, rows, made))
        return false;
    file = std::move(made);
    return true;
}

}  // namespace GX4
