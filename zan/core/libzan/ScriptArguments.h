#pragma once

// How the libzan functions read their arguments. Each is bound with the argument count it takes;
// a call with another count raises kInvalidArguments unless the function names its own text. A
// string argument that is not a string reads as the empty text, a number or flag that is not
// one keeps its default: the Loose* parameter types below read so.

#include "core/script/bind/Sqrat.h"

#include <squirrel.h>

#include <string>

namespace Zan {

inline constexpr char kInvalidArguments[] = "Invalid arguments.";

// A string argument; anything else reads as the empty text.
std::string TextArgument(HSQUIRRELVM v, SQInteger idx);
// An integer argument; anything that is not a number keeps fallback. The script integer's low
// 32 bits.
int IntegerArgument(HSQUIRRELVM v, SQInteger idx, int fallback);

struct LooseText {
    std::string text;
    static LooseText FromScript(HSQUIRRELVM v, SQInteger idx) { return {TextArgument(v, idx)}; }
};

template <int Fallback>
struct LooseInteger {
    int value;
    static LooseInteger FromScript(HSQUIRRELVM v, SQInteger idx) { return {IntegerArgument(v, idx, Fallback)}; }
};

template <bool Fallback>
struct LooseFlag {
    bool value;
    static LooseFlag FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        SQBool flag = Fallback ? SQTrue : SQFalse;
        if (sq_gettype(v, idx) == OT_BOOL)
            sq_getbool(v, idx, &flag);
        return {flag != SQFalse};
    }
};

// The host a call acts on, found by environment, when it is valid for the calling machine.
class ScriptAPI;
ScriptAPI* ValidHostByEnvironment(HSQUIRRELVM v);
// The error "Faild to libzan::<function>. Invalid VM.".
Sqrat::Exception InvalidVM(const char* function);

}  // namespace Zan
