#pragma once

#include <cstdint>

#include "host/dsound/DirectSound.h"

namespace GX4 {

// 1 and above (and NaN) become 1, below 0 becomes 0.
float ClampVolume(float volume);

// volume x master as a DirectSound attenuation in hundredths of a decibel: each halving of the
// volume is 10 dB quieter; 0.002 and below is silence. Computed in float on purpose: double
// precision moves some steps by one (0.1 would give -3321).
LONG VolumeToAttenuation(float volume, float master);

// Microseconds of a steady clock; only differences are used.
std::int64_t FadeClockMicroseconds();

// The running fade of one volume.
struct FadeState {
    float targetVolume = 0.0f;
    std::uint32_t duration = 0;  // milliseconds
    float exponent = 1.0f;
    float startVolume = 0.0f;
    std::int64_t startTime = 0;  // microseconds
    std::int64_t endTime = 0;

    static FadeState Begin(float startVolume, float targetVolume, std::uint32_t duration, float exponent);
    // The volume at time now; finished is set once the end time is reached (volume = target).
    float VolumeAt(std::int64_t now, bool& finished) const;
};

}  // namespace GX4
