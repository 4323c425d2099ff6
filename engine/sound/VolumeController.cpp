/*
 * Builds volume groups for scripts. The constructor attaches to the system and takes its sound
 * object. AddMember resolves a script value through SharedInstanceOf, first as a sound player and
 * then as a controller, and remembers controller members weakly so Reaches can refuse loops.
 */
#include "engine/sound/VolumeController.h"

#include "core/script/SharedInstanceOf.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/sound/StreamingSoundPlayer.h"
#include "core/system/SystemDevices.h"

namespace Orrery {

VolumeController::VolumeController(HSQUIRRELVM v)
{
    AttachSystem(v);
    SetSound(SystemSound(*system));
}

void VolumeController::AddMember(HSQUIRRELVM v, const HSQOBJECT& member)
{
    // The classes are tried in this order; the first that matches decides.
    std::shared_ptr<GX4::IVolume> found = SharedInstanceOf<GX4::IVolume, SoundPlayer, StreamingSoundPlayer>(v, member);
    if (!found) {
        const auto controller = SharedInstanceOf<VolumeController, VolumeController>(v, member);
        // Checking reach stops loops of any length. Example: C holds B and B holds A; A.Add(C)
        // follows C to B to A, so C is ignored.
        if (controller && controller.get() != this && !controller->Reaches(this)) {
            controllerMembers_.push_back(controller);
            found = controller;
        }
    }
    if (found)
        Add(found);
}

bool VolumeController::Reaches(const VolumeController* target) const
{
    for (const std::weak_ptr<VolumeController>& weakMember : controllerMembers_) {
        const std::shared_ptr<VolumeController> member = weakMember.lock();
        if (member && (member.get() == target || member->Reaches(target)))
            return true;
    }
    return false;
}

}  // namespace Orrery
