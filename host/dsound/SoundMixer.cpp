/*
 * Keeps the list of voices and renders them: each Mix call sums every listed voice into a float
 * buffer under the lock, then clips and converts to 16-bit outside it.
 */
#include "host/dsound/SoundMixer.h"

#include <algorithm>
#include <cmath>

#include "host/dsound/SoundBuffer.h"

namespace Host {

SoundMixer::SoundMixer(std::uint32_t outputRate, std::uint32_t chunkFrames)
    : outputRate_(outputRate), chunkFrames_(chunkFrames)
{
}

void SoundMixer::Add(SoundBuffer* voice)
{
    std::lock_guard lock(mutex_);
    voices_.push_back(voice);
}

void SoundMixer::Remove(SoundBuffer* voice)
{
    std::lock_guard lock(mutex_);
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void SoundMixer::Mix(std::int16_t* stereo, std::size_t frames)
{
    accumulator_.assign(frames * kOutputChannels, 0.0f);
    {
        std::lock_guard lock(mutex_);
        for (SoundBuffer* voice : voices_) {
            voice->MixInto(accumulator_.data(), frames, outputRate_);
        }
    }
    for (std::size_t i = 0; i < accumulator_.size(); ++i) {
        const float clipped = std::clamp(accumulator_[i], -1.0f, 1.0f);
        // Scaled by 32767 and rounded: 0.5 gives 16384 (16383.5 rounds to even), and 1.7 clips to
        // 1.0 and gives 32767.
        stereo[i] = static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
    }
}

}  // namespace Host
