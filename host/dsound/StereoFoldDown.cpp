#include "host/dsound/StereoFoldDown.h"

namespace Host {

namespace {

constexpr float kMinus3dB = 0.70710678f;
constexpr float F = 1.0f;
constexpr float H = kMinus3dB;

// Left gains, then right gains, for 0 to 8 channels.
constexpr std::array<StereoFoldDown, StereoFoldDown::kMaxChannels + 1> kFoldDowns{{
    {},
    {{F}, {F}},
    {{F, 0}, {0, F}},
    {{F, 0, H}, {0, F, H}},                                  // L R C
    {{F, 0, H, 0}, {0, F, 0, H}},                            // L R BL BR
    {{F, 0, H, H, 0}, {0, F, H, 0, H}},                      // L R C BL BR
    {{F, 0, H, 0, H, 0}, {0, F, H, 0, 0, H}},                // L R C LFE BL BR
    {{F, 0, H, 0, H, H, 0}, {0, F, H, 0, H, 0, H}},          // L R C LFE BC SL SR
    {{F, 0, H, 0, H, 0, H, 0}, {0, F, H, 0, 0, H, 0, H}},    // L R C LFE BL BR SL SR
}};

}  // namespace

const StereoFoldDown& StereoFoldDown::For(std::uint32_t channels)
{
    return kFoldDowns[channels <= kMaxChannels ? channels : 0];
}

}  // namespace Host
