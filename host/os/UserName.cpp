/*
 * Gives the effective user's login name in code page 932, in the Win32 calling style. The name
 * comes from the password database first, then from LOGNAME or USER, and is converted before its
 * size is checked against the caller's buffer.
 */
#include "host/os/UserName.h"

#include "host/text/TextCodec.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string LoginName()
{
    // If the entry needs more than this fixed scratch, getpwuid_r fails and the environment is
    // tried instead.
    std::vector<char> scratch(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        return found->pw_name;
    for (const char* variable : {"LOGNAME", "USER"}) {
        if (const char* value = std::getenv(variable))
            return value;
    }
    return std::string();
}

}  // namespace

BOOL GetUserNameA(char* buffer, DWORD* size)
{
    if (size == nullptr)
        return 0;
    const std::string name = Host::Utf8ToCp932(LoginName());
    if (name.empty())
        return 0;
    // The size counts the terminating zero: a 5-byte name needs 6.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    // A null buffer acts as a size query: size receives the bytes needed and the result is 0.
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return 0;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return 1;
}
