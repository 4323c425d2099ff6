#pragma once

// How the libzan functions read their arguments. Each is bound with the argument count it takes;
// a call with another count raises kInvalidArguments unless the function names its own text. A
// string argument that is not a string reads as the empty text, a number or flag that is not
// one keeps its default: the Loose* parameter types below read so.

#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"

#include <squirrel.h>

#include <optional>
#include <string>
#include <utility>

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

// A file or folder name, read as LooseText reads text. name is nothing for text that names no
// file whole (a NUL inside): the call then answers its failure result. text is as given, for
// the messages that quote it.
struct LoosePath {
    std::string text;
    std::optional<std::string> name;
    static LoosePath FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        std::string text = TextArgument(v, idx);
        std::optional<std::string> name;
        if (Orrery::IsWholeName(text))
            name = text;
        return {std::move(text), std::move(name)};
    }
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
