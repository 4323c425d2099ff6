/*
 * Keeps a group's own volume and its master in a shared State and pushes their product into the
 * master volume of every member that still lives. The set calls clamp and apply at once. A fade
 * connects a step to the sound object's signal; each time the signal fires, the step writes the
 * own volume and applies it, and it holds the State only weakly.
 */
#include "platform/sound/VolumeController.h"

#include "platform/sound/FadeState.h"
#include "platform/sound/Volume.h"

namespace GX4 {

void VolumeController::State::Apply()
{
    const float product = volume * master;
    // Members are called outside the lock: a member may be a controller that applies in turn.
    std::vector<std::shared_ptr<IVolume>> live;
    {
        std::lock_guard lock(membersLock);
        // Rebuilds the list from the members that still live, in their order; gone entries drop
        // out only here.
        std::vector<std::weak_ptr<IVolume>> kept;
        kept.reserve(members.size());
        for (const std::weak_ptr<IVolume>& member : members) {
            if (std::shared_ptr<IVolume> alive = member.lock()) {
                live.push_back(std::move(alive));
                kept.push_back(member);
            }
        }
        members.swap(kept);
    }
    for (const std::shared_ptr<IVolume>& member : live) {
        member->SetMasterVolume(product);
    }
}

VolumeController::VolumeController() : state_(std::make_shared<State>())
{
}

VolumeController::~VolumeController()
{
    fadeConnection_.disconnect();
}

float VolumeController::GetVolume()
{
    // Answers the product, not the own volume alone.
    return state_->volume * state_->master;
}

void VolumeController::SetVolume(float volume)
{
    state_->volume = ClampVolume(volume);
    ApplyVolume();
}

void VolumeController::SetMasterVolume(float volume)
{
    state_->master = ClampVolume(volume);
    ApplyVolume();
}

void VolumeController::ApplyVolume()
{
    state_->Apply();
}

void VolumeController::Add(const std::shared_ptr<IVolume>& member)
{
    if (!member) {
        return;
    }
    // A new member gets the current product before it joins, and it gets it outside the lock.
    member->SetMasterVolume(state_->volume * state_->master);
    std::lock_guard lock(state_->membersLock);
    state_->members.push_back(member);
}

std::size_t VolumeController::GetMemberCount() const
{
    std::lock_guard lock(state_->membersLock);
    return state_->members.size();
}

void VolumeController::Fade(float targetVolume, std::uint32_t duration, float exponent)
{
    const FadeState fade = FadeState::Begin(state_->volume, targetVolume, duration, exponent);
    // A new fade replaces any running one; without a sound object the old fade is still cut and
    // nothing else happens.
    fadeConnection_.disconnect();
    if (!sound_) {
        return;
    }
    const std::weak_ptr<State> target = state_;
    fadeConnection_ = sound_->GetSignal().connect_extended(
        [target, fade](const boost::signals2::connection& self) {
            const std::shared_ptr<State> state = target.lock();
            if (!state) {
                self.disconnect();
                return;
            }
            bool finished = false;
            // The step writes the own volume unclamped; members clamp their master themselves.
            state->volume = fade.VolumeAt(FadeClockMicroseconds(), finished);
            // A finished step still applies below, so members receive the final volume.
            if (finished) {
                self.disconnect();
            }
            state->Apply();
        });
}

}  // namespace GX4
