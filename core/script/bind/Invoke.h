/*
 * Builds the Invoker callables that bound functions run on. Signature takes a function, member
 * pointer or lambda apart into its result and parameter tuple. CallWithStack reads each parameter
 * from the stack through Var<T>, makes the call and pushes the result. The Make*Invoker factories
 * wrap that call: for methods they first fetch the C++ object behind `this` at slot 1 through
 * RequireSelf.
 */
#pragma once

#include "core/script/bind/ClassData.h"
#include "core/script/bind/Convert.h"
#include "core/script/bind/Error.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/Function.h"
#include "core/script/bind/InstanceRecord.h"

#include <squirrel.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Sqrat::detail {

// Return and parameter types of free functions, member functions and callable objects.
template <class F>
struct Signature : Signature<decltype(&std::remove_cvref_t<F>::operator())> {
    // Lambdas and functors inherit the member signature of their operator(), which sets kIsMember
    // to true; this override resets it to false, because they are called without an object.
    static constexpr bool kIsMember = false;
};

// Covers member pointers with no qualifier, const, noexcept, and const noexcept.
#define VIREO_SQRAT_SIGNATURE(QUALIFIERS, IS_MEMBER)                   \
    template <class R, class K, class... A>                            \
    struct Signature<R (K::*)(A...) QUALIFIERS> {                      \
        using Result = R;                                              \
        using Owner = K;                                               \
        using Arguments = std::tuple<A...>;                            \
        static constexpr bool kIsMember = IS_MEMBER;                   \
    };
VIREO_SQRAT_SIGNATURE(, true)
VIREO_SQRAT_SIGNATURE(const, true)
VIREO_SQRAT_SIGNATURE(noexcept, true)
VIREO_SQRAT_SIGNATURE(const noexcept, true)
#undef VIREO_SQRAT_SIGNATURE

template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Owner = void;
    using Arguments = std::tuple<A...>;
    static constexpr bool kIsMember = false;
};
// The noexcept pointer and plain function types reuse the pointer form.
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};

// An empty tuple yields void, so kTakesMachine is false for a function with no parameters.
template <class Tuple>
struct TupleFirst {
    using Type = void;
};
template <class First, class... Rest>
struct TupleFirst<std::tuple<First, Rest...>> {
    using Type = First;
};

// A first parameter of type HSQUIRRELVM receives the calling machine and is no script argument.
template <class Tuple>
inline constexpr bool kTakesMachine = std::is_same_v<std::remove_cvref_t<typename TupleFirst<Tuple>::Type>, HSQUIRRELVM>;

// Example: parameters (HSQUIRRELVM, int, float) give 3 - 1 = 2 script arguments.
template <class Tuple>
inline constexpr SQInteger kScriptArity = static_cast<SQInteger>(std::tuple_size_v<Tuple>) - (kTakesMachine<Tuple> ? 1 : 0);

// Reads the parameters in Tuple from the stack, starting at first, calls call with them, pushes
// its result. Answers what a native function answers.
template <class R, class Tuple, class Call, std::size_t... I>
SQInteger CallWithStack(HSQUIRRELVM v, SQInteger first, Call&& call, std::index_sequence<I...>)
{
    // With a machine parameter, every index moves down one slot: for first = 2 and (HSQUIRRELVM,
    // int, float), the machine gets index 1, the int 2 and the float 3.
    constexpr SQInteger shift = kTakesMachine<Tuple> ? 1 : 0;
    // Braced initialisation reads the arguments left to right.
    std::tuple<VarStorage<std::tuple_element_t<I, Tuple>>...> stored{
        Var<std::tuple_element_t<I, Tuple>>::Read(v, first + static_cast<SQInteger>(I) - shift)...};
    // A void result pushes nothing, and the return of 0 tells Squirrel the call has no return
    // value.
    if constexpr (std::is_void_v<R>) {
        call(Var<std::tuple_element_t<I, Tuple>>::Pass(std::get<I>(stored))...);
        return 0;
    } else {
        PushVar(v, call(Var<std::tuple_element_t<I, Tuple>>::Pass(std::get<I>(stored))...));
        return 1;
    }
}

template <class Tuple>
using IndicesOf = std::make_index_sequence<std::tuple_size_v<Tuple>>;

// `this` is always at slot 1. A value that is not a constructed instance of data's class, or of a
// class derived from it, throws kNotStatic, which GuardedCall turns into a script error.
template <class C>
C& RequireSelf(HSQUIRRELVM v, const ClassData& data)
{
    void* self = CastInstance(v, 1, data);
    if (!self)
        throw Exception(kNotStatic);
    return *static_cast<C*>(self);
}

// A function that ignores `this`: arguments from 2.
template <class F>
Invoker MakeStaticInvoker(F function, SQInteger first = 2)
{
    using S = Signature<F>;
    // first defaults to 2 so that the `this` value at slot 1 is skipped.
    return [function, first](HSQUIRRELVM v) -> SQInteger {
        return CallWithStack<typename S::Result, typename S::Arguments>(v, first, function, IndicesOf<typename S::Arguments>{});
    };
}

// A member function called on the instance at 1, arguments from first.
template <class C, class F>
Invoker MakeMemberInvoker(const ClassData& data, F method, SQInteger first = 2)
{
    using S = Signature<F>;
    // The class data is captured by address, so it must outlive the invoker.
    const ClassData* target = &data;
    return [target, method, first](HSQUIRRELVM v) -> SQInteger {
        C& self = RequireSelf<C>(v, *target);
        // Adapts the member call to the call(args...) shape that CallWithStack expects.
        auto call = [&self, method](auto&&... args) -> decltype(auto) {
            return (self.*method)(std::forward<decltype(args)>(args)...);
        };
        return CallWithStack<typename S::Result, typename S::Arguments>(v, first, call, IndicesOf<typename S::Arguments>{});
    };
}

template <class Tuple>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<std::tuple<First, Rest...>> {
    using Type = std::tuple<Rest...>;
};

// A callable whose first parameter is the instance (C*, C& or const C&), the rest from 2.
template <class C, class F>
Invoker MakeSelfFirstInvoker(const ClassData& data, F function, SQInteger first = 2)
{
    using S = Signature<F>;
    using Self = typename TupleFirst<typename S::Arguments>::Type;
    using Rest = typename DropFirst<typename S::Arguments>::Type;
    const ClassData* target = &data;
    return [target, function, first](HSQUIRRELVM v) -> SQInteger {
        C& self = RequireSelf<C>(v, *target);
        auto call = [&self, &function](auto&&... args) -> decltype(auto) {
            // A parameter that takes the instance by pointer gets its address; a reference
            // parameter gets the object itself.
            if constexpr (std::is_pointer_v<Self>)
                return function(&self, std::forward<decltype(args)>(args)...);
            else
                return function(self, std::forward<decltype(args)>(args)...);
        };
        // Rest leaves out the instance parameter, so the indices map to script arguments starting
        // at first.
        return CallWithStack<typename S::Result, Rest>(v, first, call, IndicesOf<Rest>{});
    };
}

template <class F>
constexpr SQInteger ArityOf()
{
    return kScriptArity<typename Signature<F>::Arguments>;
}

template <class F>
constexpr SQInteger SelfFirstArityOf()
{
    // The instance parameter comes from `this`, so it does not count as a script argument.
    return kScriptArity<typename DropFirst<typename Signature<F>::Arguments>::Type>;
}

// A member function pointer, or a callable taking the instance first.
template <class C, class F>
Invoker MakeMethodInvoker(const ClassData& data, F function, SQInteger first = 2)
{
    // The choice is made at compile time, so only the matching factory is instantiated.
    if constexpr (std::is_member_function_pointer_v<F>)
        return MakeMemberInvoker<C>(data, function, first);
    else
        return MakeSelfFirstInvoker<C>(data, function, first);
}

template <class F>
constexpr SQInteger MethodArityOf()
{
    if constexpr (std::is_member_function_pointer_v<F>)
        return ArityOf<F>();
    else
        return SelfFirstArityOf<F>();
}

}  // namespace Sqrat::detail
