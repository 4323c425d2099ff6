/*
 * Each trace is converted from code page 932 to UTF-8, written to standard error and flushed; a
 * null text writes nothing.
 */
#include "host/win32/DebugOutput.h"

#include "host/text/TextCodec.h"

#include <cstdio>
#include <string>

namespace Host {

void OutputDebugStringA(const char* text)
{
    if (text == nullptr)
        return;
    const std::string utf8 = Cp932ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

}  // namespace Host
