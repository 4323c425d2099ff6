/*
 * Posts a task that reports false to callback; a set without a system posts nothing.
 */
#include "engine/animation/RefusedLoad.h"

#include "core/system/ISystem.h"

namespace Orrery {

void RefuseBackgroundLoad(const Object& set, const Sqrat::Object& callback)
{
    if (const std::shared_ptr<ISystem>& system = set.GetSystem())
        system->PostTaskWithCallback([] { return false; }, callback);
}

}  // namespace Orrery
