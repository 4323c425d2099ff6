#pragma once

#include <cstdint>
#include <vector>

#include "host/dsound/DirectSound.h"

namespace Tools {

// Builders of sound files for tests and fuzzing: the packed wave form and strict RIFF WAVE.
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

struct RiffLayout {
    std::uint32_t formatChunkBytes = 16;  // 16, 18, or more (the rest zero-filled)
    bool listChunkBeforeData = false;     // a chunk the strict reader refuses
    bool hasDeclaredDataSize = false;
    std::uint32_t declaredDataSize = 0;
};

std::vector<std::uint8_t> BuildRiffWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                        const RiffLayout& layout = {});

}  // namespace Tools
