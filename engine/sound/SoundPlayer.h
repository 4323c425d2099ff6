#pragma once

#include "core/system/Object.h"
#include "platform/sound/SoundPlayer.h"

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Orrery {

// A sound held whole in memory, played by scripts. Game thread only.
class SoundPlayer : public GX4::SoundPlayer, public std::enable_shared_from_this<SoundPlayer>, public Object {
public:
    explicit SoundPlayer(HSQUIRRELVM v);

    // Reads the file from the archives.
    bool Open(const std::string& path);
    // Reads the file from the disk.
    bool RawOpen(const std::string& path);
    // Plays once from the current position, or from the start when restart is true.
    void Play(bool restart);
    void SetPos(std::uint32_t position);
};

}  // namespace Orrery
