#pragma once

#include <squirrel.h>

#include <typeinfo>

namespace Orrery {

// One entry of a machine's service list: the object registered and the type it is registered
// as. The registered object owns its node; the list only links nodes.
struct ServiceNode {
    ServiceNode* next = nullptr;
    void* object = nullptr;
    const std::type_info* type = nullptr;
};

// The list's head is the machine's shared foreign pointer, so every coroutine of the machine
// sees the same list.
ServiceNode* ServiceListHead(HSQUIRRELVM v);
// Appends node at the end (or makes it the head of an empty list).
void AppendService(HSQUIRRELVM v, ServiceNode& node);
// Unlinks node when it is in the list.
void RemoveService(HSQUIRRELVM v, ServiceNode& node);
// The object of the first node registered as type, or null.
void* FindService(HSQUIRRELVM v, const std::type_info& type);

template <class T>
T* FindService(HSQUIRRELVM v)
{
    return static_cast<T*>(FindService(v, typeid(T)));
}

}  // namespace Orrery
