// playtry-look: what the play trial (tools/playtry/playtry) saw and heard.
//   playtry-look shot IN.xwd OUT.png [NAME=RRGGBB[@LEFT,TOP,RIGHT,BOTTOM] ...]
//       converts a screen dump to PNG and says, for each named colour, how many pixels have
//       it and the rectangle they lie in (only looking inside the given rectangle, right and
//       bottom exclusive, when there is one)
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
#include <string>
#include <vector>

#include "host/d3d9/Screenshot.h"
#include "tools/playtry/XwdImage.h"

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

int Shot(int argc, char** argv)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(argv[2], bytes)) {
        std::fprintf(stderr, "playtry-look: cannot read %s\n", argv[2]);
        return 1;
    }
    Host::RgbaImage image;
    std::string error;
    if (!PlayTry::ReadXwd(bytes, image, error)) {
        std::fprintf(stderr, "playtry-look: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!Host::WritePng(argv[3], image)) {
        std::fprintf(stderr, "playtry-look: cannot write %s\n", argv[3]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string entry = argv[i];
        const std::size_t equals = entry.find('=');
        unsigned colour = 0;
        int area[4] = {0, 0, static_cast<int>(image.width), static_cast<int>(image.height)};
        const std::size_t at = entry.find('@');
        const std::size_t colourEnd = at == std::string::npos ? entry.size() : at;
        if (equals == std::string::npos || colourEnd - equals != 7 ||
            std::sscanf(entry.c_str() + equals + 1, "%6x", &colour) != 1 ||
            (at != std::string::npos &&
             std::sscanf(entry.c_str() + at + 1, "%d,%d,%d,%d", &area[0], &area[1], &area[2], &area[3]) != 4)) {
            std::fprintf(stderr, "playtry-look: not NAME=RRGGBB[@L,T,R,B]: %s\n", entry.c_str());
            return 2;
        }
        const UINT fromX = static_cast<UINT>(std::clamp(area[0], 0, static_cast<int>(image.width)));
        const UINT fromY = static_cast<UINT>(std::clamp(area[1], 0, static_cast<int>(image.height)));
        const UINT toX = static_cast<UINT>(std::clamp(area[2], 0, static_cast<int>(image.width)));
        const UINT toY = static_cast<UINT>(std::clamp(area[3], 0, static_cast<int>(image.height)));
        const std::uint8_t want[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                      static_cast<std::uint8_t>(colour)};
        long count = 0;
        UINT left = image.width, top = image.height, right = 0, bottom = 0;
        for (UINT y = fromY; y < toY; ++y)
            for (UINT x = fromX; x < toX; ++x) {
                const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
                if (std::memcmp(p, want, 3) != 0)
                    continue;
                ++count;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        const std::string name = entry.substr(0, equals);
        if (count == 0)
            std::printf("  %s: none\n", name.c_str());
        else
            std::printf("  %s: %ld px in (%u,%u)-(%u,%u)\n", name.c_str(), count, left, top, right, bottom);
    }
    return 0;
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

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "shot" && argc >= 4)
        return Shot(argc, argv);
    if (command == "sound" && (argc == 5 || argc == 6))
        return Sound(argc, argv);
    std::fprintf(stderr, "usage: playtry-look shot IN.xwd OUT.png [NAME=RRGGBB ...] | sound RAW RATE CHANNELS [PERIOD]\n");
    return 2;
}
