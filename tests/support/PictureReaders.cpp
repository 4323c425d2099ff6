/*
 * Reads pictures back without the program's own readers. One path asks a Python script, through a
 * shell pipe, for the size, the alpha band and RGBA at chosen points. The other two parse Radiance
 * and float map files byte by byte: each reads the whole file, walks the text header lines with
 * Line, checks that the pixel data is exactly the expected size, then fills FloatPicture top row
 * first. A false result can leave width and height already set.
 */
#include "tests/support/PictureReaders.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace Testing {

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The next text line starting at `at` (without its newline); `at` moves past it.
std::string Line(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    std::string line;
    while (at < bytes.size() && bytes[at] != '\n')
        line += static_cast<char>(bytes[at++]);
    // at moves one past the end even when no newline is left, so it can exceed bytes.size();
    // callers clamp it with std::min before subtracting.
    ++at;
    return line;
}

}  // namespace

SampledPicture ReadWithImagingLibrary(const std::string& path, const std::vector<std::pair<int, int>>& points)
{
    SampledPicture picture;
    // Debian's own Python, whose imaging library is a Debian package, whatever python3 is first.
    std::string command = "/usr/bin/python3 " VIREO_SOURCE_DIR "/tests/support/picture_pixels.py '" + path + "'";
    for (const auto& [x, y] : points)
        command += " " + std::to_string(x) + "," + std::to_string(y);
    // Merges the script's error stream into the answer, so a failure message reaches
    // picture.error.
    command += " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        picture.error = "cannot run /usr/bin/python3";
        return picture;
    }
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe.get()))
        output += chunk;
    std::istringstream in(output);
    int alpha = 0;
    // The answer starts with width, height and an alpha flag, then has four numbers per point in
    // the order asked; anything less gives the short-answer error.
    if (!(in >> picture.width >> picture.height >> alpha)) {
        picture.error = "the imaging library did not read it: " + output;
        return picture;
    }
    picture.alpha = alpha != 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::array<int, 4> rgba{};
        if (!(in >> rgba[0] >> rgba[1] >> rgba[2] >> rgba[3])) {
            picture.error = "short answer: " + output;
            return picture;
        }
        picture.samples.push_back(rgba);
    }
    return picture;
}

bool ReadRadiance(const std::string& path, FloatPicture& picture)
{
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    std::size_t at = 0;
    // The first line must start with "#?"; the header then runs to the first empty line, which the
    // loop consumes.
    if (Line(bytes, at).rfind("#?", 0) != 0)
        return false;
    while (at < bytes.size() && !Line(bytes, at).empty()) {
    }
    // Only the "-Y h +X w" line is accepted, and the data after it must be exactly four bytes per
    // pixel, so run-length scanlines fail: a 2 by 3 picture needs exactly 24 bytes. The std::min
    // keeps the subtraction from wrapping when Line ran past the end.
    if (std::sscanf(Line(bytes, at).c_str(), "-Y %d +X %d", &picture.height, &picture.width) != 2 ||
        picture.width <= 0 || picture.height <= 0 ||
        bytes.size() - std::min(at, bytes.size()) != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return false;
    picture.rgb.clear();
    for (std::size_t pixel = at; pixel < bytes.size(); pixel += 4) {
        // An exponent byte of 0 gives black; otherwise each channel is (mantissa + 0.5) times 2 to
        // the power (exponent − 136). For example, mantissa 128 with exponent 129 gives 128.5 /
        // 128 = 1.00390625.
        const int exponent = bytes[pixel + 3];
        for (int c = 0; c < 3; ++c)
            picture.rgb.push_back(exponent == 0 ? 0.0f : std::ldexp(bytes[pixel + c] + 0.5f, exponent - 136));
    }
    return true;
}

bool ReadFloatMap(const std::string& path, FloatPicture& picture)
{
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    std::size_t at = 0;
    if (Line(bytes, at) != "PF")
        return false;
    float scale = 0.0f;
    // The header is "PF", then the width and height, then the scale, whose sign picks the byte
    // order; the data must be exactly 12 bytes (three 4-byte floats) per pixel.
    if (std::sscanf(Line(bytes, at).c_str(), "%d %d", &picture.width, &picture.height) != 2 ||
        std::sscanf(Line(bytes, at).c_str(), "%f", &scale) != 1 || picture.width <= 0 || picture.height <= 0 ||
        bytes.size() - std::min(at, bytes.size()) != static_cast<std::size_t>(picture.width) * picture.height * 12)
        return false;
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0.0f);
    // Rows come bottom first; a negative scale says little-endian.
    for (int row = 0; row < picture.height; ++row) {
        for (int i = 0; i < picture.width * 3; ++i) {
            const std::uint8_t* p = bytes.data() + at + (static_cast<std::size_t>(row) * picture.width * 3 + i) * 4;
            // Assembles the float's bit pattern by hand in the file's byte order and copies it
            // with memcpy, so the host's own byte order does not matter.
            const std::uint32_t bits = scale < 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24)
                                                 : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<std::uint32_t>(p[0]) << 24);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            // File row 0 is the bottom one; in a picture 4 rows high it lands at y = 3.
            picture.rgb[(static_cast<std::size_t>(picture.height - 1 - row) * picture.width) * 3 + i] = value;
        }
    }
    return true;
}

}  // namespace Testing
