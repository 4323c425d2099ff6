#include "host/os/CurrentDirectory.h"

#include "host/text/TextCodec.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

DWORD GetCurrentDirectoryA(DWORD size, char* buffer)
{
    std::unique_ptr<char, decltype(&std::free)> utf8(::getcwd(nullptr, 0), &std::free);
    if (!utf8)
        return 0;
    const std::string folder = Host::Utf8ToCp932(utf8.get());
    if (buffer == nullptr || size <= folder.size())
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}
