// gxwa: writes a packed wave test file holding a sine tone.
//   gxwa OUT.gxwa [--rate HZ] [--channels N] [--frequency HZ] [--seconds S] [--amplitude A]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/gxwa/WaveFileBuilder.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: gxwa OUT.gxwa [--rate HZ] [--channels N] [--frequency HZ] [--seconds S] [--amplitude A]\n");
        return 2;
    }
    double rate = 44100;
    double channels = 2;
    double frequency = 1000;
    double seconds = 1;
    double amplitude = 16384;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--rate") rate = value;
        else if (option == "--channels") channels = value;
        else if (option == "--frequency") frequency = value;
        else if (option == "--seconds") seconds = value;
        else if (option == "--amplitude") amplitude = value;
        else {
            std::fprintf(stderr, "gxwa: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const WAVEFORMATEX format =
        Tools::PcmFormat(static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate), 16);
    const auto file = Tools::BuildPackedWave(format, Tools::SineSamples(format, frequency, seconds, amplitude));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "gxwa: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
