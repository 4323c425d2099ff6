// gxwa: writes a packed wave test file holding a sine tone.
//   gxwa OUT.gxwa [--rate HZ] [--channels N] [--frequency HZ] [--seconds S] [--amplitude A]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/gxwa/WaveFileBuilder.h"
#include "tools/usage/ToolUsage.h"

namespace {

constexpr const char* kUsage =
    "usage: gxwa OUT.gxwa [--rate HZ] [--channels N] [--frequency HZ] [--seconds S] [--amplitude A]\n"
    "Writes a packed wave file holding a 16-bit sine tone (defaults: 44100 Hz, 2 channels,\n"
    "1000 Hz, 1 s, amplitude 16384).\n";

}  // namespace

int main(int argc, char** argv)
{
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    // The path plus whole option/value pairs makes argc even: "gxwa out.gxwa --rate 8000" gives
    // argc 4, while a dangling option makes it odd and is refused with exit code 2.
    if (argc < 2 || Tools::IsOptionWord(argv[1]) || argc % 2 != 0) {
        if (argc >= 2 && Tools::IsOptionWord(argv[1]))
            std::fprintf(stderr, "gxwa: the first word names the file to write, not an option: %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Every setting is read with atof, so text that is not a number silently becomes 0.
    double rate = 44100;
    double channels = 2;
    double frequency = 1000;
    double seconds = 1;
    double amplitude = 16384;
    // Options are read as pairs from argv[2]; an unknown option ends the program before any file
    // is written.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--rate") rate = value;
        else if (option == "--channels") channels = value;
        else if (option == "--frequency") frequency = value;
        else if (option == "--seconds") seconds = value;
        else if (option == "--amplitude") amplitude = value;
        else {
            return Tools::RefuseOption("gxwa", option.c_str(), kUsage);
        }
    }
    // The casts drop fractions, so --rate 44100.7 gives 44100 Hz and --channels 2.9 gives 2
    // channels.
    const WAVEFORMATEX format =
        Tools::PcmFormat(static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate), 16);
    const auto file = Tools::BuildPackedWave(format, Tools::SineSamples(format, frequency, seconds, amplitude));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open leaves the stream failed, so this one check covers both an unopenable path and
    // a short write.
    if (!out) {
        std::fprintf(stderr, "gxwa: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
