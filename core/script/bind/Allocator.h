#pragma once

#include <squirrel.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace Sqrat {

// Allocator policies say how a bound class's objects are made:
//   kScriptConstructible      whether scripts may construct the class
//   Make(vm, args...)         a new object for the script constructor (shared_ptr<C>)
//   FromValue(const C&)       the object of an instance made from a native object by value
//                             (a push by value, a clone); leave it out when there is none

// Objects made with new, one per instance; copies are new objects.
template <class C>
struct DefaultAllocator {
    static constexpr bool kScriptConstructible = true;

    template <class... Args>
    static std::shared_ptr<C> Make(HSQUIRRELVM, Args&&... args)
    {
        return std::make_shared<C>(std::forward<Args>(args)...);
    }

    static std::shared_ptr<C> FromValue(const C& object)
        requires std::is_copy_constructible_v<C>
    {
        return std::make_shared<C>(object);
    }
};

// Scripts cannot construct the class: calling it gives an instance without an object, whose
// methods fail. Instances come from the engine (pushed pointers or shared pointers).
template <class C>
struct NoConstructor {
    static constexpr bool kScriptConstructible = false;
};

}  // namespace Sqrat
