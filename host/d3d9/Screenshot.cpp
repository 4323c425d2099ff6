/*
 * Reads pixels back from a device's surfaces, back buffer or window into a packed RGBA buffer
 * through the Device9 behind the interface. It also writes such a buffer out as an 8-bit RGBA PNG
 * with libpng.
 */
#include "host/d3d9/Screenshot.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "host/d3d9/Device9.h"
#include "host/d3d9/IDirect3DSurface9.h"

namespace Host {

std::uint32_t RgbaImage::At(UINT x, UINT y) const
{
    if (x >= width || y >= height) {
        return 0;
    }
    // Pixels are 4 bytes each with no row padding; bytes {0x10, 0x20, 0x30, 0xFF} come back as
    // 0xFF102030.
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
           (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

bool ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, RgbaImage& image)
{
    if (!device || !surface) {
        return false;
    }
    return static_cast<Device9*>(device)->ReadPixels(surface, image.pixels, image.width, image.height);
}

bool ReadBackBuffer(IDirect3DDevice9* device, RgbaImage& image)
{
    if (!device) {
        return false;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        return false;
    }
    const bool read = ReadSurface(device, backBuffer, image);
    // Releases the reference GetBackBuffer added, whether or not the read worked.
    backBuffer->Release();
    return read;
}

bool ReadWindow(IDirect3DDevice9* device, RgbaImage& image)
{
    return device && static_cast<Device9*>(device)->ReadWindowPixels(image.pixels, image.width, image.height);
}

bool WritePng(const std::string& path, const RgbaImage& image)
{
    // The size check keeps every row written below inside the buffer.
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, which frees its structures and returns
    // false; the unique_ptr closes the file on every path.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (UINT y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace Host
