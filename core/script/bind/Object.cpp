/*
 * Manages the reference count of one script value. The reference is held against the machine's
 * root and guarded by that machine's life token. Copies add a reference and the other members
 * release it, but only while the token has not expired; after the machine closes, the handle is
 * dropped without touching the machine.
 */
#include "core/script/bind/Object.h"

#include "core/script/bind/MachineData.h"

namespace Sqrat {

Object::Object()
{
    sq_resetobject(&obj_);
}

Object::Object(HSQOBJECT o, HSQUIRRELVM v) : obj_(o)
{
    // With no machine, the handle stays null and holds no reference.
    if (!v) {
        sq_resetobject(&obj_);
        return;
    }
    detail::MachineData& machine = detail::MachineData::Get(v);
    // Held against the root machine: a coroutine's own machine may be gone before the handle.
    vm_ = machine.Root();
    life_ = machine.LifeToken();
    sq_addref(vm_, &obj_);
}

Object::Object(const Object& other) : vm_(other.vm_), obj_(other.obj_), life_(other.life_)
{
    // A copy of a handle whose machine has closed shares the closed state and adds no reference.
    if (vm_ && IsMachineAlive())
        sq_addref(vm_, &obj_);
}

Object::Object(Object&& other) noexcept : vm_(other.vm_), obj_(other.obj_), life_(std::move(other.life_))
{
    other.vm_ = nullptr;
    sq_resetobject(&other.obj_);
}

Object& Object::operator=(const Object& other)
{
    if (this != &other) {
        // Copying first and then moving releases the old value only after the new reference is
        // taken.
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this != &other) {
        // The call is qualified so that a subclass's override of Release does not run here.
        Object::Release();
        vm_ = other.vm_;
        obj_ = other.obj_;
        life_ = std::move(other.life_);
        other.vm_ = nullptr;
        sq_resetobject(&other.obj_);
    }
    return *this;
}

Object::~Object()
{
    Object::Release();
}

Object Object::FromStack(HSQUIRRELVM v, SQInteger idx)
{
    HSQOBJECT o;
    sq_resetobject(&o);
    // If the read fails, o stays the null object set just before.
    sq_getstackobj(v, idx, &o);
    return Object(o, v);
}

bool Object::IsMachineAlive() const
{
    return vm_ && !life_.expired();
}

void Object::Release()
{
    if (vm_ && IsMachineAlive())
        sq_release(vm_, &obj_);
    vm_ = nullptr;
    life_.reset();
    sq_resetobject(&obj_);
}

void Object::Forget()
{
    vm_ = nullptr;
    life_.reset();
    sq_resetobject(&obj_);
}

Object Object::GetSlot(const char* name) const
{
    if (!IsMachineAlive() || IsNull())
        return Object();
    const SQInteger top = sq_gettop(vm_);
    sq_pushobject(vm_, obj_);
    sq_pushstring(vm_, name, -1);
    Object found;
    // sq_get looks up through delegates and replaces the key with the value. A missing slot leaves
    // an error on the machine, which is cleared so it cannot surface later.
    if (SQ_SUCCEEDED(sq_get(vm_, -2)))
        found = FromStack(vm_, -1);
    else
        sq_reseterror(vm_);
    sq_settop(vm_, top);
    return found;
}

}  // namespace Sqrat
