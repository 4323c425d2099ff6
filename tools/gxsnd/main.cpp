// gxsnd: writes the demo game's sounds.
//   gxsnd jump OUT.wav    a short rising chirp as RIFF WAVE (16-bit PCM, mono, 22050 Hz)
//   gxsnd music OUT.ogg   an eight-bar melody over a bass line as Ogg Vorbis (stereo, 44100 Hz),
//                         every note fading in and out so that the piece loops without a click

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/gxwa/OggEncoder.h"
#include "tools/gxwa/WaveFileBuilder.h"
#include "tools/usage/ToolUsage.h"

namespace {

constexpr const char* kUsage =
    "usage: gxsnd jump OUT.wav | gxsnd music OUT.ogg\n"
    "  jump OUT.wav    a short rising chirp as RIFF WAVE (16-bit PCM, mono, 22050 Hz)\n"
    "  music OUT.ogg   an eight-bar melody over a bass line as Ogg Vorbis (stereo, 44100 Hz)\n";

bool WriteBytes(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> JumpSound()
{
    const WAVEFORMATEX format = Tools::PcmFormat(1, 22050, 16);
    constexpr double kSeconds = 0.18;
    const auto frames = static_cast<std::size_t>(kSeconds * format.nSamplesPerSec);
    std::vector<std::uint8_t> samples;
    double phase = 0.0;
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / format.nSamplesPerSec;
        // Rising pitch, a fast attack and a linear release.
        phase += 2.0 * M_PI * (330.0 + 2400.0 * t) / format.nSamplesPerSec;
        const double envelope = std::min(1.0, t / 0.005) * (1.0 - t / kSeconds);
        const auto value = static_cast<std::int16_t>(std::lround(12000.0 * envelope * std::sin(phase)));
        samples.push_back(static_cast<std::uint8_t>(value));
        samples.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
    }
    return Tools::BuildRiffWave(format, samples);
}

double NoteFrequency(int semitonesFromA4)
{
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// A plucked tone: odd harmonics, fading in over 4 ms and out to silence at its end.
double Note(double frequency, double t, double length)
{
    if (t < 0.0 || t >= length)
        return 0.0;
    const double envelope = std::min(1.0, t / 0.004) * std::exp(-3.0 * t) * std::min(1.0, (length - t) / 0.02);
    const double w = 2.0 * M_PI * frequency * t;
    return envelope * (std::sin(w) + 0.3 * std::sin(3.0 * w) + 0.1 * std::sin(5.0 * w));
}

std::vector<std::uint8_t> Music()
{
    constexpr long kRate = 44100;
    constexpr double kBeat = 0.25;  // 240 beats a minute, eighth notes
    // Semitones from A4, one a beat; 99 is a rest.
    static const int kMelody[] = {
        3, 7, 10, 7, 12, 10, 7, 5,   3, 7, 10, 15, 14, 10, 12, 99,
        5, 8, 12, 8, 14, 12, 8, 7,   5, 8, 12, 17, 15, 12, 14, 99,
        3, 7, 10, 7, 12, 10, 7, 5,   8, 12, 15, 12, 10, 7, 5, 99,
        2, 5, 8, 5, 10, 8, 7, 5,     3, 5, 7, 10, 7, 5, 3, 99};
    static const int kBass[] = {-21, -21, -16, -16, -14, -14, -19, -19};  // one a bar
    constexpr int kBeats = static_cast<int>(sizeof kMelody / sizeof kMelody[0]);
    const double seconds = kBeats * kBeat;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> mix(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const int beat = static_cast<int>(t / kBeat);
        const double inBeat = t - beat * kBeat;
        double value = 0.0;
        if (kMelody[beat] != 99)
            value += 0.22 * Note(NoteFrequency(kMelody[beat]), inBeat, kBeat);
        const int bar = beat / 8;
        const double inHalfBar = t - (beat / 4) * 4 * kBeat;
        value += 0.25 * Note(NoteFrequency(kBass[bar]), inHalfBar, 4 * kBeat);
        mix[f] = static_cast<float>(value);
    }
    return Tools::EncodeOgg(2, kRate, frames, [&mix](std::size_t frame, int) { return mix[frame]; });
}

}  // namespace

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    for (int i = 1; i < argc; ++i)
        if (Tools::IsOptionWord(argv[i]))
            return Tools::RefuseOption("gxsnd", argv[i], kUsage);
    if (argc != 3 || (std::strcmp(argv[1], "jump") != 0 && std::strcmp(argv[1], "music") != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const auto bytes = std::strcmp(argv[1], "jump") == 0 ? JumpSound() : Music();
        if (!WriteBytes(argv[2], bytes)) {
            std::fprintf(stderr, "gxsnd: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gxsnd: %s\n", error.what());
        return 1;
    }
    return 0;
}
