#pragma once

#include "core/system/Object.h"
#include "platform/sound/StreamingSoundPlayer.h"

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Orrery {

// Music streamed from an Ogg Vorbis file, played by scripts. Game thread only.
//
// FadeBackground and StopBackground hand the player to the engine: a receiver at the back of the
// system's update signal holds it until its ring has stopped playing, so a script may drop music
// that is fading out. A looping stream handed over by StopBackground plays on, and stays alive,
// until something stops its ring.
class StreamingSoundPlayer : public GX4::StreamingSoundPlayer,
                             public std::enable_shared_from_this<StreamingSoundPlayer>,
                             public Object {
public:
    explicit StreamingSoundPlayer(HSQUIRRELVM v);

    // Always through the archives.
    bool Open(const std::string& path, bool loop);
    void FadeBackground(std::uint32_t duration, float exponent);
    void StopBackground();

    // True while the ring exists and plays. Safe against the sound worker.
    bool IsRingPlaying() const;

private:
    void KeepAliveUntilStopped();
};

}  // namespace Orrery
