#pragma once

#include <cstdint>
#include <memory>

#include "host/dsound/DirectSound.h"

namespace GX4 {

// A wave format and its sample bytes, as the wave readers fill it.
struct WaveData {
    WAVEFORMATEX format{};
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t dataSize = 0;
};

}  // namespace GX4
