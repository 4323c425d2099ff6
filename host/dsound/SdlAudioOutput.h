#pragma once

#include <cstdint>
#include <memory>

#include "host/dsound/SoundOutput.h"

namespace Host {

class SoundMixer;

// Plays the mix through SDL audio (any driver, including "dummy" for headless runs).
class SdlAudioOutput final : public SoundOutput {
public:
    // Opens the default output device, paused; null when there is none.
    static std::unique_ptr<SdlAudioOutput> Open();
    ~SdlAudioOutput() override;

    std::uint32_t Rate() const { return rate_; }
    std::uint32_t ChunkFrames() const { return chunkFrames_; }
    // Starts pulling from mixer, which must outlive this output.
    void Start(std::shared_ptr<SoundMixer> mixer);

private:
    SdlAudioOutput() = default;
    static void Callback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    std::uint32_t rate_ = 0;
    std::uint32_t chunkFrames_ = 0;
    std::shared_ptr<SoundMixer> mixer_;
};

}  // namespace Host
