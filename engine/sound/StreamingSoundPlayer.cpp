#include "engine/sound/StreamingSoundPlayer.h"

#include "core/system/SystemDevices.h"

#include <mutex>

namespace Orrery {

StreamingSoundPlayer::StreamingSoundPlayer(HSQUIRRELVM v)
{
    AttachSystem(v);
}

bool StreamingSoundPlayer::Open(const std::string& path, bool loop)
{
    return GX4::StreamingSoundPlayer::Open(SystemSound(*system), path.c_str(), loop);
}

void StreamingSoundPlayer::FadeBackground(std::uint32_t duration, float exponent)
{
    GX4::StreamingSoundPlayer::FadeBackground(duration, exponent);
    KeepAliveUntilStopped();
}

void StreamingSoundPlayer::StopBackground()
{
    KeepAliveUntilStopped();
}

bool StreamingSoundPlayer::IsRingPlaying() const
{
    const std::shared_ptr<Core>& core = GetCore();
    GX4::SoundBufferRef ring;
    {
        // The worker refills and stops the ring under the core's lock.
        std::lock_guard guard(core->lock);
        ring = core->buffer;
    }
    DWORD status = 0;
    return ring && ring->Get() != nullptr && SUCCEEDED(ring->Get()->GetStatus(&status)) &&
           (status & DSBSTATUS_PLAYING) != 0;
}

void StreamingSoundPlayer::KeepAliveUntilStopped()
{
    UpdateSignal* signal = system->GetUpdateSignal();
    if (signal == nullptr)
        return;
    // The receiver gives its reference up before it disconnects, so a player no script holds
    // any more dies on the game thread within the tick that saw its ring stop.
    auto held = std::make_shared<std::shared_ptr<StreamingSoundPlayer>>(shared_from_this());
    signal->connect_extended([held](const boost::signals2::connection& self) {
        if (*held && (*held)->IsRingPlaying())
            return;
        std::shared_ptr<StreamingSoundPlayer> last = std::move(*held);
        self.disconnect();
    });
}

}  // namespace Orrery
