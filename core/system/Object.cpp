/*
 * Implements the engine object base: AttachSystem finds the system on the machine's service list
 * and keeps a shared reference to it.
 */
#include "core/system/Object.h"

#include "core/script/ServiceList.h"
#include "core/script/bind/Exception.h"
#include "core/system/ISystem.h"

namespace Orrery {

Object::~Object() = default;

void Object::AttachSystem(HSQUIRRELVM v)
{
    ISystem* found = FindService<ISystem>(v);
    if (!found)
        throw Sqrat::Exception("no system is registered on this machine");
    system = found->GetShared();
}

}  // namespace Orrery
