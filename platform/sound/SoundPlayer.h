#pragma once

#include <atomic>
#include <memory>

#include "platform/sound/DSoundBuffer8.h"
#include "platform/sound/ISound.h"

namespace GX4 {

class PackageFileSystem;

// Plays one static buffer. Playing it is the script class's business, on the same holder.
class SoundPlayer : public DSoundBuffer8, public IVolume {
public:
    virtual ~SoundPlayer() = default;

    // False (and no buffer) when no buffer could be made from the file.
    bool Open(const std::shared_ptr<ISound>& sound, const char* path, PackageFileSystem* packageFileSystem);

    float GetVolume() override;
    void SetVolume(float volume) override;
    void SetMasterVolume(float volume) override;

private:
    void ApplyVolume();

    std::shared_ptr<ISound> sound_;
    // Fades of volume groups set the master from the sound worker.
    std::atomic<float> volume_{1.0f};
    std::atomic<float> master_{1.0f};
};

}  // namespace GX4
