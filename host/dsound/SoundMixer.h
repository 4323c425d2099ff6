#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Host {

class SoundBuffer;

// Mixes every playing secondary buffer into 16-bit stereo at the output rate: each voice is
// resampled linearly from its own rate, scaled by its gain, summed and clipped. One lock guards
// the voices and their state; buffers take it for every call the application makes on them.
class SoundMixer {
public:
    static constexpr std::uint32_t kOutputChannels = 2;

    SoundMixer(std::uint32_t outputRate, std::uint32_t chunkFrames);

    std::uint32_t OutputRate() const { return outputRate_; }
    // Frames the output asks for at a time: how far a voice may move in one step.
    std::uint32_t ChunkFrames() const { return chunkFrames_; }
    std::mutex& Mutex() { return mutex_; }

    void Add(SoundBuffer* voice);
    void Remove(SoundBuffer* voice);

    // Fills frames stereo frames (interleaved) and advances the playing voices by that much time.
    void Mix(std::int16_t* stereo, std::size_t frames);

private:
    const std::uint32_t outputRate_;
    const std::uint32_t chunkFrames_;
    std::mutex mutex_;
    std::vector<SoundBuffer*> voices_;
    std::vector<float> accumulator_;
};

}  // namespace Host
