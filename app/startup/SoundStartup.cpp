#include "app/startup/SoundStartup.h"

#include "platform/sound/ISound.h"

// In a file of its own: the sound and input headers each bring their own GUID record.
std::shared_ptr<GX4::ISound> CreateGameSound(HWND window)
{
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    sound->Initialize(window);
    return sound;
}
