#pragma once

#include <squirrel.h>

namespace Orrery {

// The machine's own reference count of a counted value (table, array, closure, instance, ...):
// every slot, stack entry, container element and added reference that holds it. 0 for values
// that are not counted (null, numbers, bools, user pointers).
SQUnsignedInteger ReadReferenceCount(const HSQOBJECT& object);

}  // namespace Orrery
