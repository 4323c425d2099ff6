/*
 * Script sound player: it attaches to the system, opens files through the system's sound object,
 * either from the archives or from the disk, and plays the loaded buffer directly.
 */
#include "engine/sound/SoundPlayer.h"

#include "core/files/PackageFileSystem.h"
#include "core/system/SystemDevices.h"

namespace Orrery {

SoundPlayer::SoundPlayer(HSQUIRRELVM v)
{
    AttachSystem(v);
}

bool SoundPlayer::Open(const std::string& path)
{
    return GX4::SoundPlayer::Open(SystemSound(*system), path.c_str(), GX4::GetPackageFileSystem());
}

bool SoundPlayer::RawOpen(const std::string& path)
{
    return GX4::SoundPlayer::Open(SystemSound(*system), path.c_str(), nullptr);
}

void SoundPlayer::Play(bool restart)
{
    // Until a buffer exists, Play does nothing.
    IDirectSoundBuffer8* buffer = Buffer();
    if (buffer == nullptr)
        return;
    // Position 0 rewinds the buffer; without restart, playing continues from the current position.
    // Play flags of 0 leave DSBPLAY_LOOPING unset, so the sound plays once.
    if (restart)
        buffer->SetCurrentPosition(0);
    buffer->Play(0, 0, 0);
}

void SoundPlayer::SetPos(std::uint32_t position)
{
    SetPosition(position);
}

}  // namespace Orrery
