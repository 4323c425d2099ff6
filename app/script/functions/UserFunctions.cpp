#include "app/script/functions/SystemFunctions.h"
#include "host/os/Clipboard.h"
#include "host/os/Timer.h"
#include "host/os/UserName.h"

#include <cstdint>
#include <string>

namespace Orrery {
namespace {

constexpr DWORD kUserNameBufferBytes = 256;

// An empty string when the name cannot be read.
SQInteger GetUserName(HSQUIRRELVM v)
{
    char name[kUserNameBufferBytes] = {};
    DWORD size = kUserNameBufferBytes;
    if (!GetUserNameA(name, &size))
        name[0] = '\0';
    sq_pushstring(v, name, -1);
    return 1;
}

SQInteger GetClipboardString(HSQUIRRELVM v)
{
    std::string text;
    Host::GetClipboardText(text);
    // The text format ends at its first zero byte.
    sq_pushstring(v, text.c_str(), -1);
    return 1;
}

// The 32-bit millisecond count, sign-extended as the script's integer.
SQInteger TimeGetTime(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<std::int32_t>(timeGetTime()));
    return 1;
}

}  // namespace

void RegisterUserFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("GetUserName", &GetUserName);
    table.SquirrelFunc("GetClipboardString", &GetClipboardString);
    table.SquirrelFunc("timeGetTime", &TimeGetTime);
}

}  // namespace Orrery
