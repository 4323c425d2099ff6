/*
 * Opens one static buffer and keeps its DirectSound volume at the clamped volume times the clamped
 * master.
 */
#include "platform/sound/SoundPlayer.h"

#include "platform/sound/Volume.h"

namespace GX4 {

bool SoundPlayer::Open(const std::shared_ptr<ISound>& sound, const char* path, PackageFileSystem* packageFileSystem)
{
    sound_ = sound;
    // With no sound object the holder is empty, so Open returns false.
    buffer_ = sound_ ? sound_->CreateSoundBuffer(path, packageFileSystem) : SoundBufferRef{};
    if (Buffer() == nullptr) {
        return false;
    }
    ApplyVolume();
    return true;
}

float SoundPlayer::GetVolume()
{
    return volume_ * master_;
}

void SoundPlayer::SetVolume(float volume)
{
    volume_ = ClampVolume(volume);
    ApplyVolume();
}

void SoundPlayer::SetMasterVolume(float volume)
{
    master_ = ClampVolume(volume);
    ApplyVolume();
}

void SoundPlayer::ApplyVolume()
{
    // Before Open succeeds, the setters only store their values; Open applies them afterwards.
    if (IDirectSoundBuffer8* buffer = Buffer()) {
        buffer->SetVolume(VolumeToAttenuation(volume_, master_));
    }
}

}  // namespace GX4
