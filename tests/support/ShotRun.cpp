/*
 * Runs the vireo-shot tool from the build tree as a shell command inside the given folder, with
 * the display variables removed and SDL set to offscreen video and dummy audio. The exit code,
 * standard output and standard error are captured into files. The PNG the tool writes is then read
 * into a ShotFrame of packed 32-bit pixels. ShotFrame's counting helpers compare pixels with a
 * colour byte by byte within a tolerance, ignoring the top byte, and skip rectangle cells that
 * fall outside the frame.
 */
#include "tests/support/ShotRun.h"

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"
#include "platform/graphics/image/PngDecoder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Wraps text in single quotes for the shell; each quote inside becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Checks only the three low bytes; the top byte, filled from each pixel's fourth byte in
    // ReadShotPng, never counts. With tolerance 3, a difference of 4 in any one byte fails.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}

}  // namespace

std::uint32_t ShotFrame::At(int x, int y) const
{
    // Outside the frame it answers 0 instead of reading past pixels.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

int ShotFrame::CountNear(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance) const
{
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (x >= 0 && y >= 0 && x < width && y < height && Near(At(x, y), colour, tolerance))
                ++count;
        }
    }
    return count;
}

int ShotFrame::CountDiffering(int left, int top, int right, int bottom, std::uint32_t colour, int tolerance) const
{
    int inside = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            inside += (x >= 0 && y >= 0 && x < width && y < height) ? 1 : 0;
    }
    return inside - CountNear(left, top, right, bottom, colour, tolerance);
}

bool ReadShotPng(const fs::path& path, ShotFrame& frame)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GX4::ByteCursor cursor(bytes.data(), bytes.size());
    GX4::Image image;
    // format is set to 32 before decoding and checked again afterwards; a decode that ends in any
    // other format is refused.
    image.format = 32;
    if (bytes.empty() || !GX4::DecodePng(cursor, image, nullptr) || image.format != 32)
        return false;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // A row starts at y * stride pixels, four bytes each, so stride is counted in pixels
            // here, not bytes.
            const std::uint8_t* p =
                image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride) + static_cast<std::size_t>(x)) * 4;
            // Byte 3 goes to the top of the packed value and byte 0 to the bottom.
            frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
                static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
    }
    return true;
}

ShotResult RunShot(const fs::path& folder, const std::vector<std::string>& arguments, const std::string& png)
{
    const fs::path tool = fs::path(VIREO_BINARY_DIR) / "bin" / "vireo-shot";
    const fs::path out = folder / "shot-stdout.txt";
    const fs::path err = folder / "shot-stderr.txt";
    // Removes any earlier picture of that name first, so a run that writes none shows hasFrame
    // false instead of reading a stale file.
    fs::remove(folder / png);
    std::string command = "cd " + Quoted(folder.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                          Quoted(tool.string());
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    command += " " + Quoted(png) + " > " + Quoted(out.string()) + " 2> " + Quoted(err.string());
    const int status = std::system(command.c_str());
    ShotResult result;
    // A run ended by a signal, or one that did not otherwise exit normally, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadText(out);
    result.errors = ReadText(err);
    // hasFrame is false when the PNG is missing, cannot be decoded, or is not 32-bit.
    result.hasFrame = ReadShotPng(folder / png, result.frame);
    return result;
}
