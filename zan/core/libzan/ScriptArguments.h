#pragma once

#include <squirrel.h>

#include <string>

namespace Zan {

// Arguments of the libzan natives: 1 is the environment, the script's arguments follow.
inline SQInteger ArgumentCount(HSQUIRRELVM v)
{
    return sq_gettop(v) - 1;
}

// A string argument; anything else reads as the empty text.
std::string TextArgument(HSQUIRRELVM v, SQInteger idx);
// An integer argument; anything that is not a number keeps fallback. The script integer's low
// 32 bits.
int IntegerArgument(HSQUIRRELVM v, SQInteger idx, int fallback);
// The host a call acts on, found by environment, when it is valid for the calling machine.
class ScriptAPI;
ScriptAPI* ValidHostByEnvironment(HSQUIRRELVM v);
// Raises "Faild to libzan::<function>. Invalid VM.".
SQInteger ThrowInvalidVM(HSQUIRRELVM v, const char* function);
// Pushes a 32-bit value as a script integer (sign-extended).
inline void PushInt32(HSQUIRRELVM v, int value)
{
    sq_pushinteger(v, static_cast<SQInteger>(value));
}

}  // namespace Zan
