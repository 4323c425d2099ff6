#pragma once

#include <cstdint>
#include <memory>

#include <boost/signals2/signal.hpp>

#include "host/dsound/DirectSound.h"
#include "platform/sound/ComResourceRefDevice.h"

namespace GX4 {

class PackageFileSystem;

// A secondary buffer together with the device it was made on. A holder whose Get() is null
// counts as no buffer at all.
using SoundBufferHolder = ComResourceRefDevice<IDirectSoundBuffer8, IDirectSound8>;
using SoundBufferRef = std::shared_ptr<SoundBufferHolder>;

// Fired by the sound worker about every 32 ms. Receivers that must disconnect themselves while
// they run connect with connect_extended.
using SoundSignal = boost::signals2::signal<void()>;

class ISound {
public:
    virtual std::shared_ptr<ISound> GetShared() = 0;
    virtual ~ISound() = default;
    // False when there is no sound device; the object stays usable and hands out empty holders.
    virtual bool Initialize(HWND window) = 0;
    virtual void Finalize() = 0;
    // A static buffer filled from a GXWA, RIFF WAVE or Ogg Vorbis file, read through the package
    // file system when one is given, else from the disk. Empty on failure.
    virtual SoundBufferRef CreateSoundBuffer(const char* path, PackageFileSystem* fileSystem) = 0;
    // An unfilled 16-bit PCM buffer. Empty on failure.
    virtual SoundBufferRef CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                                std::uint32_t channels) = 0;
    virtual SoundSignal& GetSignal() = 0;
};

// A new sound object with no device and no worker; start-up then calls Initialize(main window).
std::shared_ptr<ISound> CreateSound();

// Anything with a volume and a master volume, both 0..1, heard at their product.
class IVolume {
public:
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetMasterVolume(float volume) = 0;

protected:
    ~IVolume() = default;
};

}  // namespace GX4
