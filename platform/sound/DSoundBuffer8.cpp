/*
 * Forwards stop and seek to the held buffer, and does nothing when the holder is empty.
 */
#include "platform/sound/DSoundBuffer8.h"

namespace GX4 {

void DSoundBuffer8::Stop()
{
    if (IDirectSoundBuffer8* buffer = Buffer()) {
        buffer->Stop();
    }
}

void DSoundBuffer8::SetPosition(std::uint32_t position)
{
    if (IDirectSoundBuffer8* buffer = Buffer()) {
        buffer->SetCurrentPosition(position);
    }
}

}  // namespace GX4
