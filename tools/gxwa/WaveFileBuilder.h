#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dsound/DirectSound.h"

namespace Tools {

// Builders of sound files for tests and fuzzing: the packed wave form and RIFF WAVE with any
// chunks around the format and the data.
WAVEFORMATEX PcmFormat(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bitsPerSample);

// 16-bit interleaved samples of a sine tone of the given amplitude (0..32767) on every channel.
std::vector<std::uint8_t> SineSamples(const WAVEFORMATEX& format, double frequency, double seconds,
                                      double amplitude);

// "GXWA", the uninterpreted byte, the 18-byte format, the size, the samples. declaredSize
// overrides the size field (to make short or lying files).
std::vector<std::uint8_t> BuildPackedWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                          std::uint8_t unusedByte = 0);
std::vector<std::uint8_t> BuildPackedWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                          std::uint8_t unusedByte, std::uint32_t declaredSize);

// A chunk the reader does not use; an odd size is followed by RIFF's pad byte.
struct RiffChunk {
    std::string tag;
    std::vector<std::uint8_t> bytes;
    // The size written in the chunk header, when it is to differ from the bytes.
    std::optional<std::uint32_t> declaredBytes;
};

struct RiffLayout {
    std::uint32_t formatChunkBytes = 16;  // 16, 18, or more (the rest zero-filled)
    bool listChunkBeforeData = false;     // a LIST INFO chunk between format and data
    bool hasDeclaredDataSize = false;
    std::uint32_t declaredDataSize = 0;
    std::vector<RiffChunk> chunksBeforeFormat;
    std::vector<RiffChunk> chunksBeforeData;
    std::vector<RiffChunk> chunksAfterData;
    bool dataBeforeFormat = false;
    bool omitFormat = false;
    bool omitData = false;
};

std::vector<std::uint8_t> BuildRiffWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                        const RiffLayout& layout = {});

}  // namespace Tools
