#pragma once

#include <squirrel.h>

#include <memory>

namespace Sqrat::detail {

struct ClassData;

// What a bound script instance's user pointer points at: the object, the class it was made as,
// and the instance's share of ownership (empty for an instance pushed from a plain pointer, which
// keeps nothing alive). The instance's release hook deletes the record.
struct InstanceRecord {
    void* object = nullptr;
    ClassData* type = nullptr;
    std::shared_ptr<void> owner;
};

// Makes the instance at idx refer to object and installs the release hook. What it referred to
// before is released: only native code that knows nothing else holds it replaces it (a
// document forgetting its objects); script constructors refuse a constructed instance.
void AttachInstance(HSQUIRRELVM v, SQInteger idx, ClassData& type, void* object, std::shared_ptr<void> owner);

// Whether the value at idx is an instance that already refers to an object (or was constructed
// and then forgot it): a constructor must not replace what the engine may still hold.
bool HasObject(HSQUIRRELVM v, SQInteger idx);

// Pushes a new instance of type's class that refers to object. No constructor runs.
void PushInstance(HSQUIRRELVM v, ClassData& type, void* object, std::shared_ptr<void> owner);

// The object of the instance at idx as a pointer to target's C++ type, or null when the value is
// not a constructed instance of target's class or of a class derived from it. When record is
// given it receives the instance's record.
void* CastInstance(HSQUIRRELVM v, SQInteger idx, const ClassData& target, const InstanceRecord** record = nullptr);

}  // namespace Sqrat::detail
