#pragma once

#include "core/script/bind/ClassData.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/InstanceRecord.h"
#include "core/script/bind/MachineData.h"
#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Sqrat {

class Function;

namespace detail {

// The script type name of the value at idx, as error texts show it ("string", "instance", ...).
const char* TypeName(HSQUIRRELVM v, SQInteger idx);
// "wrong type (<expected> expected, got <type of the value at idx>)"
[[noreturn]] void ThrowWrongType(HSQUIRRELVM v, SQInteger idx, const char* expected);

// Integer parameters take integers, floats (toward zero, clamped to the integer range, NaN as 0)
// and bools.
SQInteger ReadInteger(HSQUIRRELVM v, SQInteger idx);
// Float parameters take floats, integers and bools.
SQFloat ReadFloat(HSQUIRRELVM v, SQInteger idx);
// Truth parameters take the truth value of any value.
bool ReadTruth(HSQUIRRELVM v, SQInteger idx);
// Text parameters take the script's string conversion of any value.
std::string ReadText(HSQUIRRELVM v, SQInteger idx);
// Function parameters take closures; anything else reads as a null function. F is Function: a
// template parameter, so that Function may still be incomplete where conversions are declared.
template <class F>
F ReadFunction(HSQUIRRELVM v, SQInteger idx)
{
    const SQObjectType type = sq_gettype(v, idx);
    if (type != OT_CLOSURE && type != OT_NATIVECLOSURE)
        return F();
    HSQOBJECT closure;
    sq_resetobject(&closure);
    sq_getstackobj(v, idx, &closure);
    HSQOBJECT root;
    sq_pushroottable(v);
    sq_getstackobj(v, -1, &root);
    F function(v, root, closure);
    sq_pop(v, 1);
    return function;
}
void PushFunction(HSQUIRRELVM v, const Function& function);

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A parameter type that reads itself: `static T FromScript(HSQUIRRELVM, SQInteger idx)`. For
// arguments a library reads by its own rules (a fallback instead of a type error, say).
template <class T>
concept ReadsItself = requires(HSQUIRRELVM v, SQInteger idx) {
    { T::FromScript(v, idx) } -> std::same_as<T>;
};

// A class type bound with Sqrat::Class (anything the other conversions do not take).
template <class T>
inline constexpr bool kIsBoundClass = std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                                      !std::is_base_of_v<Object, T> && !std::is_same_v<T, Function> &&
                                      !std::is_same_v<T, HSQOBJECT> && !IsSharedPtr<T>::value &&
                                      !IsOptional<T>::value && !ReadsItself<T>;

template <class C>
ClassData& RequireClass(HSQUIRRELVM v)
{
    ClassData* data = MachineData::Get(v).FindClass(typeid(C));
    if (!data)
        throw Exception(std::string("class not bound on this machine: ") + typeid(C).name());
    return *data;
}

template <class C>
C* ReadInstance(HSQUIRRELVM v, SQInteger idx, bool nullable)
{
    if (nullable && sq_gettype(v, idx) == OT_NULL)
        return nullptr;
    ClassData& data = RequireClass<C>(v);
    void* object = CastInstance(v, idx, data);
    if (!object)
        ThrowWrongType(v, idx, data.name.empty() ? "instance" : data.name.c_str());
    return static_cast<C*>(object);
}

template <class C>
std::shared_ptr<C> ReadSharedInstance(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) == OT_NULL)
        return nullptr;
    ClassData& data = RequireClass<C>(v);
    const InstanceRecord* record = nullptr;
    void* object = CastInstance(v, idx, data, &record);
    if (!object)
        ThrowWrongType(v, idx, data.name.empty() ? "instance" : data.name.c_str());
    if (!record->owner)
        return nullptr;
    return std::shared_ptr<C>(record->owner, static_cast<C*>(object));
}

struct TextArgument {
    std::string text;
    operator const char*() const { return text.c_str(); }
};

}  // namespace detail

// Reading a parameter of type P from the stack (Read), and handing the read value to the call
// (Pass). Specialise it to bind another value type.
template <class P>
struct Var {
    using D = std::remove_cvref_t<P>;

    static auto Read(HSQUIRRELVM v, SQInteger idx)
    {
        if constexpr (std::is_same_v<D, HSQUIRRELVM>) {
            return v;
        } else if constexpr (detail::ReadsItself<D>) {
            return D::FromScript(v, idx);
        } else if constexpr (std::is_same_v<D, bool>) {
            return detail::ReadTruth(v, idx);
        } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
            // 32-bit and narrower fields take the low bits of the script integer.
            return static_cast<D>(detail::ReadInteger(v, idx));
        } else if constexpr (std::is_floating_point_v<D>) {
            return static_cast<D>(detail::ReadFloat(v, idx));
        } else if constexpr (std::is_same_v<D, std::string>) {
            return detail::ReadText(v, idx);
        } else if constexpr (std::is_same_v<D, const char*>) {
            return detail::TextArgument{detail::ReadText(v, idx)};
        } else if constexpr (std::is_same_v<D, HSQOBJECT>) {
            HSQOBJECT o;
            sq_resetobject(&o);
            sq_getstackobj(v, idx, &o);
            return o;
        } else if constexpr (std::is_same_v<D, Function>) {
            return detail::ReadFunction<D>(v, idx);
        } else if constexpr (std::is_base_of_v<Object, D>) {
            HSQOBJECT o;
            sq_resetobject(&o);
            sq_getstackobj(v, idx, &o);
            return D(Object(o, v));
        } else if constexpr (std::is_pointer_v<D>) {
            using C = std::remove_cv_t<std::remove_pointer_t<D>>;
            return detail::ReadInstance<C>(v, idx, true);
        } else if constexpr (detail::IsSharedPtr<D>::value) {
            using C = std::remove_cv_t<typename D::element_type>;
            return detail::ReadSharedInstance<C>(v, idx);
        } else {
            static_assert(detail::kIsBoundClass<D>, "no script conversion for this parameter type");
            return detail::ReadInstance<D>(v, idx, false);
        }
    }

    template <class S>
    static decltype(auto) Pass(S& stored)
    {
        if constexpr (detail::kIsBoundClass<D> && !std::is_pointer_v<D>)
            return *stored;
        else if constexpr (std::is_same_v<D, const char*>)
            return static_cast<const char*>(stored);
        else
            return (stored);
    }
};

template <class P>
using VarStorage = decltype(Var<P>::Read(nullptr, 0));

// Pushes a native value: numbers, text, script values, and bound class objects. A plain pointer
// gives an instance that keeps nothing alive; a shared pointer gives an instance sharing
// ownership; a value gives an instance of a new object made by the class's allocator. An empty
// std::optional is null.
template <class T>
void PushVar(HSQUIRRELVM v, const T& value)
{
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        sq_pushbool(v, value ? SQTrue : SQFalse);
    } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
        sq_pushinteger(v, static_cast<SQInteger>(value));
    } else if constexpr (std::is_floating_point_v<D>) {
        sq_pushfloat(v, static_cast<SQFloat>(value));
    } else if constexpr (std::is_same_v<D, std::string>) {
        sq_pushstring(v, value.c_str(), static_cast<SQInteger>(value.size()));
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        if (value)
            sq_pushstring(v, value, -1);
        else
            sq_pushnull(v);
    } else if constexpr (std::is_array_v<D> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>) {
        sq_pushstring(v, value, -1);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        sq_pushnull(v);
    } else if constexpr (detail::IsOptional<D>::value) {
        if (value)
            PushVar(v, *value);
        else
            sq_pushnull(v);
    } else if constexpr (std::is_same_v<D, HSQOBJECT>) {
        sq_pushobject(v, value);
    } else if constexpr (std::is_same_v<D, Function>) {
        detail::PushFunction(v, value);
    } else if constexpr (std::is_base_of_v<Object, D>) {
        sq_pushobject(v, value.GetObject());
    } else if constexpr (std::is_pointer_v<D>) {
        using C = std::remove_cv_t<std::remove_pointer_t<D>>;
        if (!value) {
            sq_pushnull(v);
            return;
        }
        detail::PushInstance(v, detail::RequireClass<C>(v), const_cast<C*>(value), nullptr);
    } else if constexpr (detail::IsSharedPtr<D>::value) {
        using C = std::remove_cv_t<typename D::element_type>;
        if (!value) {
            sq_pushnull(v);
            return;
        }
        detail::PushInstance(v, detail::RequireClass<C>(v), const_cast<C*>(value.get()),
                             std::const_pointer_cast<C>(value));
    } else {
        static_assert(detail::kIsBoundClass<D>, "no script conversion for this value type");
        detail::ClassData& data = detail::RequireClass<D>(v);
        if (!data.fromValue)
            throw Exception("this object cannot be copied");
        std::shared_ptr<void> copy = data.fromValue(&value);
        void* object = copy.get();
        detail::PushInstance(v, data, object, std::move(copy));
    }
}

// The value at idx converted to T as a bound function's parameter would be (T a value type or a
// pointer). Throws Sqrat::Exception.
template <class T>
T GetVar(HSQUIRRELVM v, SQInteger idx)
{
    auto stored = Var<T>::Read(v, idx);
    return static_cast<T>(Var<T>::Pass(stored));
}

template <class T>
T Object::Cast() const
{
    if (!IsMachineAlive())
        throw Exception("the script machine is closed");
    const SQInteger top = sq_gettop(vm_);
    sq_pushobject(vm_, obj_);
    try {
        T result = GetVar<T>(vm_, -1);
        sq_settop(vm_, top);
        return result;
    } catch (...) {
        sq_settop(vm_, top);
        throw;
    }
}

}  // namespace Sqrat
