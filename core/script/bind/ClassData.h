#pragma once

#include "core/script/bind/Overloads.h"

#include <squirrel.h>

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace Sqrat::detail {

class MachineData;

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Looked up by the name a script reads or writes; no allocation per lookup.
using PropertyTable = std::unordered_map<std::string, Invoker, NameHash, std::equal_to<>>;

// What one bound C++ class is on one script machine. Lives until the machine closes.
struct ClassData {
    MachineData* machine = nullptr;
    std::type_index type = typeid(void);
    std::string name;
    // The script class; the registry table keeps it alive.
    HSQOBJECT classObject{};
    // The bound base class and the conversion of an object pointer to it (adjusts for multiple
    // inheritance).
    ClassData* base = nullptr;
    void* (*toBase)(void*) = nullptr;
    // The owner for a new instance made from a native object by value (a push by value, a
    // clone); null when the allocator cannot make one.
    std::shared_ptr<void> (*fromValue)(const void*) = nullptr;
    // Replaces the property lookup of `_get` on this machine; it may call Sqrat::DefaultGet.
    SQFUNCTION memberLookup = nullptr;
    // Properties and variables: read through `_get`, written through `_set`, so they can be added
    // after instances exist. Getters find the instance at 1; setters find the value at 3.
    PropertyTable getters;
    PropertyTable setters;
    std::unordered_map<std::string, std::shared_ptr<OverloadSet>> methods;
    std::shared_ptr<OverloadSet> constructors;
};

// Creates the script class of a C++ type on v's machine, with its metamethods, and records it.
// The stack is left as it was.
ClassData& CreateClassData(HSQUIRRELVM v, std::type_index type, const std::string& name, ClassData* base,
                           void* (*toBase)(void*), std::shared_ptr<void> (*fromValue)(const void*));

// Binds `set` under name in the class (a method or metamethod); throws Exception when the class
// cannot take the member.
void BindClassMember(HSQUIRRELVM v, ClassData& data, const char* name, std::shared_ptr<OverloadSet> set);

// The class data of the native class of the instance at idx (walking up script subclasses), or
// null.
ClassData* ClassOfInstance(HSQUIRRELVM v, SQInteger idx);

}  // namespace Sqrat::detail
