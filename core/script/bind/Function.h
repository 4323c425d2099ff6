#pragma once

#include "core/script/bind/Convert.h"
#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <type_traits>

namespace Sqrat {

// A script function value: the closure and the environment it is called with (`this`).
// Calls that fail throw Sqrat::Exception with the machine's last error text; the tick, frame and
// receiver loops catch it.
class Function {
public:
    Function() = default;
    // The closure stored under name in env (through delegates); null when there is none.
    Function(const Object& env, const char* name);
    Function(const Object& env, const Object& closure);
    Function(HSQUIRRELVM v, HSQOBJECT env, HSQOBJECT closure);

    bool IsNull() const { return closure_.IsNull(); }
    bool IsMachineAlive() const { return closure_.IsMachineAlive(); }

    HSQOBJECT& GetEnv() { return env_.GetObject(); }
    HSQOBJECT& GetFunc() { return closure_.GetObject(); }
    const HSQOBJECT& GetEnv() const { return env_.GetObject(); }
    const HSQOBJECT& GetFunc() const { return closure_.GetObject(); }
    HSQUIRRELVM& GetVM() { return closure_.GetVM(); }
    HSQUIRRELVM GetVM() const { return closure_.GetVM(); }
    const Object& Env() const { return env_; }
    const Object& Closure() const { return closure_; }

    // Releases both references and becomes null.
    void Release();
    // Becomes null without releasing the references (see Object::Forget).
    void Forget()
    {
        env_.Forget();
        closure_.Forget();
    }

    // Calls with the arguments and converts the result to R (a value type).
    template <class R, class... A>
    R Evaluate(const A&... args) const
    {
        HSQUIRRELVM v = GetVM();
        const SQInteger top = Begin(sizeof...(A));
        try {
            (PushVar(v, args), ...);
            Call(top, sizeof...(A), true);
            R result = GetVar<R>(v, -1);
            sq_settop(v, top);
            return result;
        } catch (...) {
            sq_settop(v, top);
            throw;
        }
    }

    // Calls with the arguments; the result is dropped.
    template <class... A>
    void Execute(const A&... args) const
    {
        HSQUIRRELVM v = GetVM();
        const SQInteger top = Begin(sizeof...(A));
        try {
            (PushVar(v, args), ...);
            Call(top, sizeof...(A), false);
        } catch (...) {
            sq_settop(v, top);
            throw;
        }
        sq_settop(v, top);
    }

    template <class... A>
    void operator()(const A&... args) const
    {
        Execute(args...);
    }

private:
    // Checks the handle, makes room and pushes the closure and the environment; answers the
    // stack top to restore.
    SQInteger Begin(std::size_t argumentCount) const;
    void Call(SQInteger top, std::size_t argumentCount, bool wantResult) const;

    Object env_;
    Object closure_;
};

// The machine's last error as text ("unknown error" when it is not a string).
std::string LastErrorText(HSQUIRRELVM v);

}  // namespace Sqrat
