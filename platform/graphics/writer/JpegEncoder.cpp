#include "platform/graphics/writer/PictureEncoders.h"

// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/graphics/writer/ByteRows.h"

namespace GX4 {

namespace {

constexpr int kQuality = 90;
constexpr UINT kLargestSide = JPEG_MAX_DIMENSION;

// The library reports a fault by calling error_exit, which must not return: jump back to the
// encoder instead of ending the process.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}

void Silent(j_common_ptr) {}

// Owns what the library allocates for one encoding. Kept apart from the function that calls
// setjmp so that nothing with a destructor lives in the frame a jump skips.
struct Compression {
    jpeg_compress_struct info{};
    JumpingErrors errors{};
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    bool created = false;

    ~Compression()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(memory);
    }
};

bool Compress(Compression& state, ByteRows& rows)
{
    if (setjmp(state.errors.back))
        return false;
    jpeg_create_compress(&state.info);
    state.created = true;
    jpeg_mem_dest(&state.info, &state.memory, &state.size);
    state.info.image_width = rows.Width();
    state.info.image_height = rows.Height();
    // R, G, B and a byte the library skips: the rows as they come, alpha ignored.
    state.info.input_components = 4;
    state.info.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&state.info);
    jpeg_set_quality(&state.info, kQuality, TRUE);
    jpeg_start_compress(&state.info, TRUE);
    while (state.info.next_scanline < state.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.Row(state.info.next_scanline));
        jpeg_write_scanlines(&state.info, &row, 1);
    }
    jpeg_finish_compress(&state.info);
    return true;
}

}  // namespace

bool EncodeJpeg(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    ByteRows rows(texels);
    if (rows.Width() > kLargestSide || rows.Height() > kLargestSide)
        return false;
    Compression state;
    state.info.err = jpeg_std_error(&state.errors.manager);
    state.errors.manager.error_exit = &JumpBack;
    state.errors.manager.output_message = &Silent;
    if (!Compress(state, rows) || state.memory == nullptr)
        return false;
    file.assign(state.memory, state.memory + state.size);
    return true;
}

}  // namespace GX4
