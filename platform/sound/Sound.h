#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/sound/ISound.h"

namespace GX4 {

class IDSound8;

// The sound object: the DirectSound device object, the sound signal and the sound worker that
// fires it every 32 ms.
class Sound final : public ISound, public std::enable_shared_from_this<Sound> {
public:
    static constexpr int kWorkerPeriodMs = 32;

    Sound();
    ~Sound() override;

    std::shared_ptr<ISound> GetShared() override;
    bool Initialize(HWND window) override;
    void Finalize() override;
    SoundBufferRef CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem) override;
    SoundBufferRef CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                        std::uint32_t channels) override;
    SoundSignal& GetSignal() override;

private:
    void StopWorker();
    void ThreadMain();

    std::shared_ptr<IDSound8> device_;
    SoundSignal signal_;
    std::thread worker_;
    std::atomic<bool> interruptRequested_{false};
};

}  // namespace GX4
