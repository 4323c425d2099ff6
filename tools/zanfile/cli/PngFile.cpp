/*
 * Writes an RGBA buffer to a PNG file through libpng. The size is checked first, the FILE is
 * closed by its unique_ptr on every return, and any libpng error is caught by setjmp and turned
 * into a false result.
 */
#include "tools/zanfile/cli/PngFile.h"

#include <png.h>

#include <cstdio>
#include <memory>

bool WritePngFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    // Rejects empty sizes and any buffer that is not exactly four bytes a pixel; a 2 x 3 picture
    // needs 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this setjmp, so a failure in any later libpng call
    // lands here and frees both structs; info is passed only when it was made.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Success is reported only once the buffered bytes are flushed to the file; the deleter then
    // closes it.
    return std::fflush(file.get()) == 0;
}
