#pragma once

#include "host/dsound/DirectSound.h"

namespace GX4 {

// 1 and above (and NaN) become 1, below 0 becomes 0.
float ClampVolume(float volume);

// volume x master as a DirectSound attenuation in hundredths of a decibel: each halving of the
// volume is 10 dB quieter; 0.002 and below is silence. Computed in float on purpose: double
// precision moves some steps by one (0.1 would give -3321).
LONG VolumeToAttenuation(float volume, float master);

}  // namespace GX4
