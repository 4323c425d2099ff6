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
std::string GetUserName()
{
    char name[kUserNameBufferBytes] = {};
    DWORD size = kUserNameBufferBytes;
    if (!GetUserNameA(name, &size))
        name[0] = '\0';
    return name;
}

std::string GetClipboardString()
{
    std::string text;
    Host::GetClipboardText(text);
    // The text format ends at its first zero byte.
    return text.c_str();
}

// The 32-bit millisecond count, sign-extended as the script's integer.
std::int32_t TimeGetTime()
{
    return static_cast<std::int32_t>(timeGetTime());
}

}  // namespace

void RegisterUserFunctions(Sqrat::Table& table)
{
    table.FuncIgnoringArguments("GetUserName", &GetUserName)
        .FuncIgnoringArguments("GetClipboardString", &GetClipboardString)
        .FuncIgnoringArguments("timeGetTime", &TimeGetTime);
}

}  // namespace Orrery
