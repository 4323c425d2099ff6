#include "app/script/Object.h"

#include "app/script/ServiceList.h"
#include "app/script/bind/Exception.h"
#include "app/system/ISystem.h"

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
