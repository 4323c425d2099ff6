#pragma once

#include <cstdint>

namespace GX4 {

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
