#pragma once

#include <cstdint>

#include "platform/sound/ISound.h"

namespace GX4 {

// A static sound buffer in its holder; without one every operation does nothing.
class DSoundBuffer8 {
public:
    // Stops where it is; the play position stays.
    void Stop();
    // The play position as a byte offset.
    void SetPosition(std::uint32_t position);

    const SoundBufferRef& GetBuffer() const { return buffer_; }

protected:
    IDirectSoundBuffer8* Buffer() const { return buffer_ ? buffer_->Get() : nullptr; }

    SoundBufferRef buffer_;
};

}  // namespace GX4
