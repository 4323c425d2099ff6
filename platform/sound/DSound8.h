#pragma once

#include <cstdint>

#include "host/dsound/DirectSound.h"
#include "platform/sound/ISound.h"

namespace GX4 {

class IDSound8 {
public:
    virtual ~IDSound8() = default;
    virtual bool Initialize(HWND window) = 0;
    virtual void Finalize() = 0;
    virtual SoundBufferRef CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem) = 0;
    virtual SoundBufferRef CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                                std::uint32_t channels) = 0;
};

// The DirectSound device object: makes static buffers from sound files and raw 16-bit buffers.
class DSound8 final : public IDSound8 {
public:
    DSound8() = default;
    ~DSound8() override;
    DSound8(const DSound8&) = delete;
    DSound8& operator=(const DSound8&) = delete;

    bool Initialize(HWND window) override;
    void Finalize() override;
    SoundBufferRef CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem) override;
    SoundBufferRef CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                        std::uint32_t channels) override;

private:
    // A secondary buffer in the holder, or an empty holder when the device refuses it.
    SoundBufferRef CreateBuffer(const WAVEFORMATEX& format, std::uint32_t bytes);

    IDirectSound8* directSound_ = nullptr;
};

}  // namespace GX4
