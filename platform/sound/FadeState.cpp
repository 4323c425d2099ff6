/*
 * Gives a fade's volume from elapsed steady-clock time. Begin records the start and end times, and
 * VolumeAt blends start and target along a power curve.
 */
#include "platform/sound/FadeState.h"

#include <chrono>
#include <cmath>

namespace GX4 {

std::int64_t FadeClockMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FadeState FadeState::Begin(float startVolume, float targetVolume, std::uint32_t duration, float exponent)
{
    FadeState fade;
    fade.targetVolume = targetVolume;
    fade.duration = duration;
    fade.exponent = exponent;
    fade.startVolume = startVolume;
    fade.startTime = FadeClockMicroseconds();
    // The duration in milliseconds becomes microseconds, so 500 ms puts the end 500000 us after
    // the start.
    fade.endTime = fade.startTime + static_cast<std::int64_t>(duration) * 1000;
    return fade;
}

float FadeState::VolumeAt(std::int64_t now, bool& finished) const
{
    // With a zero duration the end equals the start, so any now at or after the start finishes
    // here and the division below never sees zero.
    finished = now >= endTime;
    if (finished) {
        return targetVolume;
    }
    // The ratio is taken in floating point: integer division would jump at the end.
    const std::int64_t elapsedMs = (now - startTime) / 1000;
    const long double x = static_cast<long double>(elapsedMs) / static_cast<long double>(duration);
    // An exponent above 1 starts slowly and below 1 starts fast. For example, halfway through with
    // exponent 2 gives t = 0.25, which is a quarter of the way to the target.
    const long double t = std::pow(x, static_cast<long double>(exponent));
    return static_cast<float>((1.0L - t) * startVolume + t * targetVolume);
}

}  // namespace GX4
