#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"
#include "core/script/PathArgument.h"
#include "host/os/CurrentDirectory.h"
#include "host/os/Profile.h"

#include <string>
#include <vector>

namespace Orrery {
namespace {

constexpr DWORD kProfileStringBufferBytes = 256;

// The INI file is always the current directory, a backslash and the name, even when the name
// is absolute. A current directory code page 932 cannot spell is named ".", which is the same
// folder.
std::string ProfilePath(const std::string& file)
{
    std::vector<char> folder(GetCurrentDirectoryA(0, nullptr) + 1, '\0');
    if (GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data()) == 0)
        return ".\\" + file;
    return std::string(folder.data()) + "\\" + file;
}

// Raw: takes what it is given, missing arguments included (as does the string version).
SQInteger GetPrivateProfileInt(HSQUIRRELVM v)
{
    const std::optional<std::string> section = StringArgument(v, 2);
    const std::optional<std::string> key = StringArgument(v, 3);
    const std::int32_t defaultValue = IntegerArgument(v, 4).value_or(0);
    const std::optional<std::string> file = PathArgument(v, 5);
    if (!section || !key || !file) {
        sq_pushinteger(v, defaultValue);
        return 1;
    }
    const UINT value = GetPrivateProfileIntA(section->c_str(), key->c_str(), defaultValue, ProfilePath(*file).c_str());
    sq_pushinteger(v, static_cast<std::int32_t>(value));
    return 1;
}

SQInteger GetPrivateProfileString(HSQUIRRELVM v)
{
    const std::optional<std::string> section = StringArgument(v, 2);
    const std::optional<std::string> key = StringArgument(v, 3);
    const std::string defaultValue = StringArgument(v, 4).value_or(std::string());
    const std::optional<std::string> file = PathArgument(v, 5);
    if (!section || !key || !file) {
        sq_pushstring(v, defaultValue.c_str(), static_cast<SQInteger>(defaultValue.size()));
        return 1;
    }
    char buffer[kProfileStringBufferBytes] = {};
    const DWORD length = GetPrivateProfileStringA(section->c_str(), key->c_str(), defaultValue.c_str(), buffer,
                                                  kProfileStringBufferBytes, ProfilePath(*file).c_str());
    sq_pushstring(v, buffer, static_cast<SQInteger>(length));
    return 1;
}

}  // namespace

void RegisterProfileFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("GetPrivateProfileInt", &GetPrivateProfileInt);
    table.SquirrelFunc("GetPrivateProfileString", &GetPrivateProfileString);
}

}  // namespace Orrery
