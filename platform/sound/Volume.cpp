#include "platform/sound/Volume.h"

#include <chrono>
#include <cmath>

namespace GX4 {

namespace {

constexpr float kSilentVolume = 0.002f;
constexpr float kHundredthsPerDecade = 3322.0f;  // close to 1000 / log10(2)

}  // namespace

float ClampVolume(float volume)
{
    if (!(volume < 1.0f)) {
        return 1.0f;
    }
    return volume < 0.0f ? 0.0f : volume;
}

LONG VolumeToAttenuation(float volume, float master)
{
    const float product = volume * master;
    if (product <= kSilentVolume) {
        return DSBVOLUME_MIN;
    }
    const float hundredths = std::log10(product) * kHundredthsPerDecade;
    if (hundredths < static_cast<float>(DSBVOLUME_MIN)) {
        return DSBVOLUME_MIN;
    }
    const auto attenuation = static_cast<LONG>(hundredths);
    return attenuation > DSBVOLUME_MAX ? DSBVOLUME_MAX : attenuation;
}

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
    fade.endTime = fade.startTime + static_cast<std::int64_t>(duration) * 1000;
    return fade;
}

float FadeState::VolumeAt(std::int64_t now, bool& finished) const
{
    finished = now >= endTime;
    if (finished) {
        return targetVolume;
    }
    // The ratio is taken in floating point: integer division would jump at the end.
    const std::int64_t elapsedMs = (now - startTime) / 1000;
    const long double x = static_cast<long double>(elapsedMs) / static_cast<long double>(duration);
    const long double t = std::pow(x, static_cast<long double>(exponent));
    return static_cast<float>((1.0L - t) * startVolume + t * targetVolume);
}

}  // namespace GX4
