#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "platform/sound/ISound.h"

namespace GX4 {

// A volume group: pushes volume x master into the master volume of every member (held weakly,
// in the order added). Fades run on the sound worker.
class VolumeController : public IVolume {
public:
    VolumeController();
    virtual ~VolumeController();
    VolumeController(const VolumeController&) = delete;
    VolumeController& operator=(const VolumeController&) = delete;

    float GetVolume() override;
    void SetVolume(float volume) override;
    void SetMasterVolume(float volume) override;

    void Add(const std::shared_ptr<IVolume>& member);
    // Entries in the list, gone members included until the next apply drops them.
    std::size_t GetMemberCount() const;
    void Fade(float targetVolume, std::uint32_t duration, float exponent);
    void ApplyVolume();

    // The sound object whose signal drives fades; a controller without one cannot fade.
    void SetSound(std::shared_ptr<ISound> sound) { sound_ = std::move(sound); }

private:
    // What the worker's fade step touches lives here, shared with the step, so a step that runs
    // while the controller is being destroyed never reaches freed memory: the step holds only a
    // weak reference and lets go once the controller is gone.
    struct State {
        mutable std::mutex membersLock;
        std::vector<std::weak_ptr<IVolume>> members;
        std::atomic<float> volume{1.0f};
        std::atomic<float> master{1.0f};

        void Apply();
    };

    std::shared_ptr<ISound> sound_;
    boost::signals2::connection fadeConnection_;
    std::shared_ptr<State> state_;
};

}  // namespace GX4
