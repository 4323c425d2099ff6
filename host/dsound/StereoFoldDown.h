#pragma once

#include <array>
#include <cstdint>

namespace Host {

// How much of each channel of a PCM buffer the left and right outputs take. Channels are in wave
// order: front left, front right, centre, LFE, then back and side pairs (4 channels: front and
// back pairs; 5: no LFE; 7: one back centre). Centre and surround channels come in at -3 dB and
// LFE is left out, so a multichannel sound plays as loud as its usual stereo fold-down. Plain
// data: any thread.
struct StereoFoldDown {
    static constexpr std::uint32_t kMaxChannels = 8;

    std::array<float, kMaxChannels> left{};
    std::array<float, kMaxChannels> right{};

    // The fold-down of 1 to kMaxChannels channels (mono goes to both sides whole).
    static const StereoFoldDown& For(std::uint32_t channels);
};

}  // namespace Host
