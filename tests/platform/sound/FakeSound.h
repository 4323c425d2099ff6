#pragma once

#include <memory>

#include "platform/sound/ISound.h"

namespace SoundTest {

// A sound object without a device whose signal the test fires by hand.
class FakeSound final : public GX4::ISound, public std::enable_shared_from_this<FakeSound> {
public:
    std::shared_ptr<GX4::ISound> GetShared() override { return shared_from_this(); }
    bool Initialize(HWND) override { return false; }
    void Finalize() override {}
    GX4::SoundBufferRef CreateSoundBuffer(const char*, GX4::PackageFileSystem*) override { return {}; }
    GX4::SoundBufferRef CreateSoundBufferRaw(std::uint32_t, std::uint32_t, std::uint32_t) override { return {}; }
    GX4::SoundSignal& GetSignal() override { return signal; }

    GX4::SoundSignal signal;
};

}  // namespace SoundTest
