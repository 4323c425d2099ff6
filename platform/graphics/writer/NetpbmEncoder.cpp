/*
 * Writes binary portable pixmaps and portable float maps from texture rows, both without alpha.
 * The pixmap takes its rows as bytes through ByteRows, top row first; the float map reads the raw
 * floats bottom row first. Each builds its file locally and moves it into the caller's array at
 * the end.
 */
#include "platform/graphics/writer/PictureEncoders.h"

#include <string>

#include "host/d3d9/TexelRows.h"
#include "platform/graphics/writer/ByteRows.h"
#include "platform/graphics/writer/FileBytes.h"

namespace GX4 {

namespace {

std::string SizeLine(UINT width, UINT height) { return std::to_string(width) + " " + std::to_string(height) + "\n"; }

}  // namespace

bool EncodePpm(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    ByteRows rows(texels);
    std::vector<std::uint8_t> made;
    // Reserves 32 bytes for the header plus 3 bytes a pixel: 4 x 2 pixels reserve 56 bytes.
    made.reserve(32 + static_cast<std::size_t>(rows.Width()) * rows.Height() * 3);
    FileBytes out(made);
    // For example, 640 x 480 pixels give the header "P6\n640 480\n255\n".
    out.Text("P6\n" + SizeLine(rows.Width(), rows.Height()) + "255\n");
    for (UINT y = 0; y < rows.Height(); ++y) {
        const std::uint8_t* rgba = rows.Row(y);
        for (UINT x = 0; x < rows.Width(); ++x, rgba += 4)
            out.Bytes(rgba, 3);
    }
    file = std::move(made);
    return true;
}

bool EncodePfm(Host::TexelRows& texels, std::vector<std::uint8_t>& file)
{
    std::vector<float> row(static_cast<std::size_t>(texels.Width()) * 4);
    std::vector<std::uint8_t> made;
    made.reserve(32 + static_cast<std::size_t>(texels.Width()) * texels.Height() * 12);
    FileBytes out(made);
    // A negative scale says the floats are little-endian.
    out.Text("PF\n" + SizeLine(texels.Width(), texels.Height()) + "-1.0\n");
    // Counts from Height() - 1 down to 0, so the bottom row is written first.
    for (UINT y = texels.Height(); y-- > 0;) {
        texels.Read(y, row.data());
        for (UINT x = 0; x < texels.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                out.F32(row[x * 4 + c]);
    }
    file = std::move(made);
    return true;
}

}  // namespace GX4
