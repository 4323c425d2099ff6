/*
 * Binds five root functions through the raw Squirrel API. Each native checks its exact argument
 * count itself, reads arguments by stack index with 1 as this, and reports bad input through
 * sq_throwerror. RegisterRootFunctions pushes the root table once, Bind adds each closure as a
 * slot of it, and the stack is restored at the end.
 */
#include "app/startup/RootFunctions.h"

#include "app/game/AppState.h"
#include "app/game/SetWindowMode.h"
#include "host/window/Window.h"

#include <cstdint>
#include <string>

namespace {

// Functions bound with a fixed argument count refuse any other count with this error.
constexpr char kWrongParameterCount[] = "wrong number of parameters";

bool HasArguments(HSQUIRRELVM v, SQInteger count)
{
    // Squirrel counts the receiver as argument 1, so a call with two script arguments has a top of
    // 3.
    return sq_gettop(v) == count + 1;  // plus `this`
}

// An integer parameter accepts an integer or a float (truncated).
bool GetIntegerArgument(HSQUIRRELVM v, SQInteger index, std::int32_t& value)
{
    SQInteger integer = 0;
    SQFloat number = 0;
    switch (sq_gettype(v, index)) {
    case OT_INTEGER:
        sq_getinteger(v, index, &integer);
        value = static_cast<std::int32_t>(integer);
        return true;
    case OT_FLOAT:
        sq_getfloat(v, index, &number);
        // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
        value = static_cast<std::int32_t>(number);
        return true;
    // Booleans also pass, as 0 or 1; any other type fails the call.
    case OT_BOOL: {
        SQBool flag = SQFalse;
        sq_getbool(v, index, &flag);
        value = flag ? 1 : 0;
        return true;
    }
    default:
        return false;
    }
}

bool GetTruthArgument(HSQUIRRELVM v, SQInteger index)
{
    SQBool truth = SQFalse;
    // Converts by Squirrel's truth rules, so a value of any type is accepted: null and 0 are
    // false.
    sq_tobool(v, index, &truth);
    return truth != SQFalse;
}

SQInteger ExitGame(HSQUIRRELVM v)
{
    if (!HasArguments(v, 0))
        return sq_throwerror(v, kWrongParameterCount);
    App().quit = true;
    return 0;
}

SQInteger GetFPS(HSQUIRRELVM v)
{
    if (!HasArguments(v, 0))
        return sq_throwerror(v, kWrongParameterCount);
    sq_pushinteger(v, App().framesPerSecond.load());
    return 1;
}

SQInteger GetCount(HSQUIRRELVM v)
{
    if (!HasArguments(v, 0))
        return sq_throwerror(v, kWrongParameterCount);
    sq_pushinteger(v, App().tickCounter.load());
    return 1;
}

SQInteger ScriptSetWindowMode(HSQUIRRELVM v)
{
    if (!HasArguments(v, 5))
        return sq_throwerror(v, kWrongParameterCount);
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!GetIntegerArgument(v, 2, width) || !GetIntegerArgument(v, 3, height))
        return sq_throwerror(v, "wrong type (integer expected)");
    // Arguments 4 to 6 are fullScreen, vsync and halfRate. They are taken by truth, so they never
    // fail the call.
    SetWindowMode(width, height, GetTruthArgument(v, 4), GetTruthArgument(v, 5), GetTruthArgument(v, 6));
    return 0;
}

SQInteger ScriptSetWindowText(HSQUIRRELVM v)
{
    if (!HasArguments(v, 1))
        return sq_throwerror(v, kWrongParameterCount);
    // The title takes the string conversion of any value.
    sq_tostring(v, 2);
    const SQChar* text = nullptr;
    // sq_tostring pushed the converted value; the text is copied before the pop releases it.
    sq_getstring(v, -1, &text);
    const std::string title = text != nullptr ? text : "";
    sq_pop(v, 1);
    SetWindowTextA(App().window, title.c_str());
    return 0;
}

void Bind(HSQUIRRELVM vm, const char* name, SQFUNCTION function)
{
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, function, 0);
    sq_setnativeclosurename(vm, -1, name);
    // The stack holds root table, name, closure, so -3 is the table; newslot pops name and closure
    // and leaves the table for the next Bind.
    sq_newslot(vm, -3, SQFalse);
}

}  // namespace

void RegisterRootFunctions(HSQUIRRELVM vm)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    Bind(vm, "ExitGame", ExitGame);
    Bind(vm, "SetWindowMode", ScriptSetWindowMode);
    Bind(vm, "SetWindowText", ScriptSetWindowText);
    Bind(vm, "GetFPS", GetFPS);
    Bind(vm, "GetCount", GetCount);
    sq_settop(vm, top);
}
