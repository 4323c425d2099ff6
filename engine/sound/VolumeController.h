#pragma once

#include "core/system/Object.h"
#include "platform/sound/VolumeController.h"

#include <squirrel.h>

#include <memory>
#include <vector>

namespace Orrery {

// A volume group for scripts; its members are held weakly. Game thread only.
class VolumeController : public GX4::VolumeController,
                         public std::enable_shared_from_this<VolumeController>,
                         public Object {
public:
    explicit VolumeController(HSQUIRRELVM v);

    // Adds the engine object of a SoundPlayer, StreamingSoundPlayer or VolumeController
    // instance; any other value is ignored.
    // A controller that would become its own member, directly or through others, is ignored:
    // its volume would be pushed round the circle for ever.
    void AddMember(HSQUIRRELVM v, const HSQOBJECT& member);

private:
    bool Reaches(const VolumeController* target) const;

    std::vector<std::weak_ptr<VolumeController>> controllerMembers_;
};

}  // namespace Orrery
