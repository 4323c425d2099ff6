/*
 * Builds volume groups for scripts: the constructor attaches to the system and takes its sound
 * object, and AddMember finds the engine object behind a script instance and adds it to the group.
 * Controller members are also kept as weak pointers, so Reaches can follow them and refuse a
 * member that leads back to this controller.
 */
#include "engine/script/VolumeController.h"

#include "app/script/bind/Class.h"
#include "engine/script/SoundPlayer.h"
#include "engine/script/StreamingSoundPlayer.h"
#include "engine/script/SystemDevices.h"

namespace Orrery {
namespace {

template <class Member>
std::shared_ptr<Member> InstanceAtTop(HSQUIRRELVM v)
{
    return Sqrat::GetSharedInstance<Member>(v, -1);
}

}  // namespace

VolumeController::VolumeController(HSQUIRRELVM v)
{
    AttachSystem(v);
    SetSound(SystemSound(*system));
}

void VolumeController::AddMember(HSQUIRRELVM v, const HSQOBJECT& member)
{
    if (member._type != OT_INSTANCE)
        return;
    // The member is pushed only so the lookups can read it at the top of the stack; restoring top
    // afterwards drops it on every path.
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, member);
    std::shared_ptr<GX4::IVolume> found;
    // The classes are tried in this order; the first that matches decides.
    if (auto player = InstanceAtTop<SoundPlayer>(v))
        found = player;
    else if (auto stream = InstanceAtTop<StreamingSoundPlayer>(v))
        found = stream;
    else if (auto controller = InstanceAtTop<VolumeController>(v)) {
        // Example: A already holds B; B.Add(A) finds that A reaches B, so A is ignored and no
        // circle forms.
        if (controller.get() != this && !controller->Reaches(this)) {
            controllerMembers_.push_back(controller);
            found = controller;
        }
    }
    sq_settop(v, top);
    if (found)
        Add(found);
}

bool VolumeController::Reaches(const VolumeController* target) const
{
    for (const std::weak_ptr<VolumeController>& weakMember : controllerMembers_) {
        // An expired member is skipped, while its weak pointer stays in the list.
        const std::shared_ptr<VolumeController> member = weakMember.lock();
        if (member && (member.get() == target || member->Reaches(target)))
            return true;
    }
    return false;
}

}  // namespace Orrery
