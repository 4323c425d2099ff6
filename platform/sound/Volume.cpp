/*
 * Maps volume factors to DirectSound attenuation: ClampVolume holds a factor in 0..1, and
 * VolumeToAttenuation takes log10 of volume x master, cut to the DirectSound range.
 */
#include "platform/sound/Volume.h"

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
    // The cast truncates toward zero: 0.5 gives -0.30103 x 3322 = -1000.02, so -1000; a product
    // above 1 gives a positive value, cut to DSBVOLUME_MAX.
    const auto attenuation = static_cast<LONG>(hundredths);
    return attenuation > DSBVOLUME_MAX ? DSBVOLUME_MAX : attenuation;
}

}  // namespace GX4
