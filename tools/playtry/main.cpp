// playtry-look: what the play trial (tools/playtry/playtry) saw and heard.
//   playtry-look shot IN.png [NAME=RRGGBB[@LEFT,TOP,RIGHT,BOTTOM] ...] [NAME:CONDITION ...]
//       says, for each named colour, how many pixels of the shot have it and the rectangle they
//       lie in (only looking inside the given rectangle, right and bottom exclusive, when there
//       is one), then whether each condition holds; exit code 1 when one does not
//   playtry-look sound RAW RATE CHANNELS [PERIOD]
//       reads signed 16-bit native-order samples (what SDL's disk audio driver writes) and
//       prints the sound and silent stretches and the loudness of every 100 ms; with the
//       length in seconds of a looping music, also the stretches clearly louder than the same
//       place of the loop one period before and after (other sounds over the music)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/files/ByteCursor.h"
#include "platform/graphics/image/Image.h"
#include "platform/graphics/image/PngDecoder.h"
#include "tools/usage/ToolUsage.h"

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes)
        return false;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size)) || size == 0;
}

// A picture as 0xRRGGBB per pixel, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

bool ReadPicture(const std::string& path, Picture& picture)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, bytes) || bytes.empty())
        return false;
    GX4::ByteCursor cursor(bytes.data(), bytes.size());
    GX4::Image image;
    image.format = 32;
    if (!GX4::DecodePng(cursor, image, nullptr) || image.format != 32)
        return false;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Decoded rows hold blue, green, red, alpha.
            const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.stride + x) * 4;
            picture.pixels[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
    return true;
}

// Where one named colour lies: its pixel count and the rectangle it fills (inclusive).
struct Seen {
    long count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
};

// "NAME=RRGGBB[@LEFT,TOP,RIGHT,BOTTOM]": the colour's pixels, inside the rectangle (right and
// bottom excluded) when one is given.
bool LookFor(const Picture& picture, const std::string& entry, std::string& name, Seen& seen)
{
    const std::size_t equals = entry.find('=');
    const std::size_t at = entry.find('@');
    const std::size_t colourEnd = at == std::string::npos ? entry.size() : at;
    unsigned colour = 0;
    int area[4] = {0, 0, picture.width, picture.height};
    if (equals == std::string::npos || colourEnd - equals != 7 ||
        std::sscanf(entry.c_str() + equals + 1, "%6x", &colour) != 1 ||
        (at != std::string::npos &&
         std::sscanf(entry.c_str() + at + 1, "%d,%d,%d,%d", &area[0], &area[1], &area[2], &area[3]) != 4))
        return false;
    name = entry.substr(0, equals);
    seen = Seen{0, picture.width, picture.height, -1, -1};
    const int toX = std::clamp(area[2], 0, picture.width);
    const int toY = std::clamp(area[3], 0, picture.height);
    for (int y = std::clamp(area[1], 0, picture.height); y < toY; ++y)
        for (int x = std::clamp(area[0], 0, picture.width); x < toX; ++x) {
            if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] != colour)
                continue;
            ++seen.count;
            seen.left = std::min(seen.left, x);
            seen.top = std::min(seen.top, y);
            seen.right = std::max(seen.right, x);
            seen.bottom = std::max(seen.bottom, y);
        }
    return true;
}

// "NAME:present", "NAME:absent", "NAME:left=X", "NAME:right=X", "NAME:top=Y", "NAME:bottom=Y"
// (the edge of the colour's rectangle, inclusive), "NAME:within=L,T,R,B" (every pixel of it
// inside, right and bottom excluded). Says whether the shot shows it; false also when the
// wish cannot be read (error set).
bool Judge(const std::map<std::string, Seen>& seen, const std::string& wish, bool& holds, std::string& error)
{
    const std::size_t colon = wish.find(':');
    const auto it = seen.find(wish.substr(0, colon == std::string::npos ? 0 : colon));
    if (colon == std::string::npos || it == seen.end()) {
        error = "not NAME:CONDITION of a named colour: " + wish;
        return false;
    }
    const Seen& s = it->second;
    const std::string condition = wish.substr(colon + 1);
    int v[4] = {0, 0, 0, 0};
    if (condition == "present") {
        holds = s.count > 0;
    } else if (condition == "absent") {
        holds = s.count == 0;
    } else if (std::sscanf(condition.c_str(), "within=%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4) {
        holds = s.count > 0 && s.left >= v[0] && s.top >= v[1] && s.right < v[2] && s.bottom < v[3];
    } else if (const std::size_t equals = condition.find('=');
               equals != std::string::npos && std::sscanf(condition.c_str() + equals + 1, "%d", &v[0]) == 1) {
        const std::string edge = condition.substr(0, equals);
        const int* actual = edge == "left" ? &s.left : edge == "right" ? &s.right : edge == "top" ? &s.top
                          : edge == "bottom" ? &s.bottom : nullptr;
        if (!actual) {
            error = "no such edge: " + wish;
            return false;
        }
        holds = s.count > 0 && *actual == v[0];
    } else {
        error = "no such condition: " + wish;
        return false;
    }
    return true;
}

// Reports every named colour, then judges the wishes; 1 when one does not hold.
int Shot(int argc, char** argv)
{
    Picture picture;
    if (!ReadPicture(argv[2], picture)) {
        std::fprintf(stderr, "playtry-look: %s is no PNG it can read\n", argv[2]);
        return 1;
    }
    std::map<std::string, Seen> seen;
    std::vector<std::string> wishes;
    for (int i = 3; i < argc; ++i) {
        const std::string entry = argv[i];
        if (entry.find('=') != std::string::npos && entry.find(':') == std::string::npos) {
            std::string name;
            Seen found;
            if (!LookFor(picture, entry, name, found)) {
                std::fprintf(stderr, "playtry-look: not NAME=RRGGBB[@L,T,R,B]: %s\n", entry.c_str());
                return 2;
            }
            seen[name] = found;
            if (found.count == 0)
                std::printf("  %s: none\n", name.c_str());
            else
                std::printf("  %s: %ld px in (%d,%d)-(%d,%d)\n", name.c_str(), found.count, found.left, found.top,
                            found.right, found.bottom);
        } else {
            wishes.push_back(entry);
        }
    }
    int status = 0;
    for (const std::string& wish : wishes) {
        bool holds = false;
        std::string error;
        if (!Judge(seen, wish, holds, error)) {
            std::fprintf(stderr, "playtry-look: %s\n", error.c_str());
            return 2;
        }
        std::printf("  wanted %s: %s\n", wish.c_str(), holds ? "yes" : "NO");
        if (!holds)
            status = 1;
    }
    return status;
}

// 100 ms stretches k whose loudness is well above that of k - period and k + period (those that
// exist): another sound played over a looping one.
void PrintExtraSounds(const std::vector<double>& rms, std::size_t period)
{
    std::printf("  louder than the loop one period (%.1f s) before and after:\n", static_cast<double>(period) / 10.0);
    bool any = false;
    for (std::size_t k = 0; k < rms.size(); ++k) {
        double reference = -1.0;
        if (k >= period)
            reference = std::max(reference, rms[k - period]);
        if (k + period < rms.size())
            reference = std::max(reference, rms[k + period]);
        if (reference < 0.0 || rms[k] < reference * 1.25 || rms[k] - reference < 0.02)
            continue;
        std::printf("    %6.1f s: %4.1f%% against %4.1f%%\n", static_cast<double>(k) / 10.0, rms[k] * 100.0,
                    reference * 100.0);
        any = true;
    }
    if (!any)
        std::printf("    none\n");
}

int Sound(int argc, char** argv)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(argv[2], bytes)) {
        std::fprintf(stderr, "playtry-look: cannot read %s\n", argv[2]);
        return 1;
    }
    const long rate = std::atol(argv[3]);
    const long channels = std::atol(argv[4]);
    const double period = argc > 5 ? std::atof(argv[5]) : 0.0;
    if (rate <= 0 || rate > 384000 || channels <= 0 || channels > 8 || period < 0.0 || period > 3600.0) {
        std::fprintf(stderr, "playtry-look: bad rate or channel count\n");
        return 2;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    const std::size_t frames = bytes.size() / frameBytes;
    const std::size_t step = static_cast<std::size_t>(rate) / 10;
    // A 100 ms stretch whose peak stays below this is silent.
    constexpr double kSilentPeak = 0.002;
    std::vector<double> rms;
    std::vector<double> peaks;
    for (std::size_t start = 0; start < frames; start += step) {
        const std::size_t end = std::min(frames, start + step);
        double sum = 0.0;
        double peak = 0.0;
        for (std::size_t f = start; f < end; ++f)
            for (long c = 0; c < channels; ++c) {
                std::int16_t sample;
                std::memcpy(&sample, &bytes[f * frameBytes + static_cast<std::size_t>(c) * 2], 2);
                const double v = sample / 32768.0;
                sum += v * v;
                peak = std::max(peak, std::fabs(v));
            }
        rms.push_back(std::sqrt(sum / static_cast<double>((end - start) * static_cast<std::size_t>(channels))));
        peaks.push_back(peak);
    }
    std::printf("  %.2f s of sound at %ld Hz, %ld channels\n", static_cast<double>(frames) / static_cast<double>(rate),
                rate, channels);
    std::size_t i = 0;
    while (i < peaks.size()) {
        const bool loud = peaks[i] >= kSilentPeak;
        std::size_t j = i;
        double peak = 0.0;
        while (j < peaks.size() && (peaks[j] >= kSilentPeak) == loud) {
            peak = std::max(peak, peaks[j]);
            ++j;
        }
        if (loud)
            std::printf("  sound  %6.1f - %6.1f s, peak %.1f%% of full scale\n", static_cast<double>(i) / 10.0,
                        static_cast<double>(j) / 10.0, peak * 100.0);
        else
            std::printf("  silent %6.1f - %6.1f s\n", static_cast<double>(i) / 10.0, static_cast<double>(j) / 10.0);
        i = j;
    }
    std::printf("  loudness (rms, %% of full scale) every 100 ms, one second a row:\n");
    for (std::size_t k = 0; k < rms.size(); ++k) {
        if (k % 10 == 0)
            std::printf("  %5.1f s:", static_cast<double>(k) / 10.0);
        std::printf(" %4.1f", rms[k] * 100.0);
        if (k % 10 == 9 || k + 1 == rms.size())
            std::printf("\n");
    }
    if (period > 0.0)
        PrintExtraSounds(rms, static_cast<std::size_t>(period * 10.0 + 0.5));
    return 0;
}

constexpr const char* kUsage =
    "usage: playtry-look shot IN.png [NAME=RRGGBB[@LEFT,TOP,RIGHT,BOTTOM] ...] [NAME:CONDITION ...]\n"
    "       playtry-look sound RAW RATE CHANNELS [PERIOD]\n"
    "shot says, for each named colour, how many pixels of the shot have it and the rectangle they\n"
    "lie in, then whether each condition holds (exit code 1 when one does not): present, absent,\n"
    "left=X, right=X, top=Y, bottom=Y (the rectangle's edges) or within=L,T,R,B.\n"
    "sound reads signed 16-bit samples and prints the sound and silent stretches; with PERIOD,\n"
    "the length of a looping music, also where another sound plays over it.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("playtry-look", argv[i], kUsage);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "shot" && argc >= 3)
        return Shot(argc, argv);
    if (command == "sound" && (argc == 5 || argc == 6))
        return Sound(argc, argv);
    std::fputs(kUsage, stderr);
    return 2;
}
