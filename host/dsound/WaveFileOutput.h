#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host/dsound/SoundOutput.h"

namespace Host {

class SoundMixer;

// Renders the mix in real time, paced by the steady clock, into a 16-bit stereo WAV file: the
// same cursors and timing as a sound card, with the result kept for inspection.
class WaveFileOutput final : public SoundOutput {
public:
    static constexpr std::uint32_t kRate = 48000;
    static constexpr std::uint32_t kChunkFrames = 480;  // 10 ms

    // Null when the file cannot be created.
    static std::unique_ptr<WaveFileOutput> Open(const std::string& path);
    // Stops rendering and completes the file's header.
    ~WaveFileOutput() override;

    void Start(std::shared_ptr<SoundMixer> mixer);

private:
    WaveFileOutput() = default;
    void Run();
    void WriteHeader(std::uint32_t dataBytes);

    std::ofstream file_;
    std::shared_ptr<SoundMixer> mixer_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::uint32_t dataBytes_ = 0;
};

}  // namespace Host
