/*
 * Wraps the base closure loader so that compile and run failures throw Sqrat::Exception with the
 * machine's last error and its place, and bytecode loads answer 0 or -1.
 */
#include "zan/core/script/LocalScript.h"

#include "core/script/bind/Exception.h"

#include <cstring>

namespace Zan::SqratEx {

void LocalScript::CompileString(const char* text, const char* sourceName)
{
    // A null text compiles as empty text, and strlen ends the source at its first zero.
    const char* source = text != nullptr ? text : "";
    if (!OrLocalScript::CompileString(source, std::strlen(source), sourceName != nullptr ? sourceName : ""))
        throw Sqrat::Exception(LastError(), LastErrorPlace());
}

int LocalScript::LoadBytecode(const void* bytes, std::size_t size)
{
    return OrLocalScript::LoadBytecode(bytes, size) ? 0 : -1;
}

void LocalScript::Run(const Sqrat::Object& environment)
{
    // With no loaded closure, Run does nothing and throws nothing.
    if (IsNull())
        return;
    if (!OrLocalScript::Run(environment))
        throw Sqrat::Exception(LastError(), LastErrorPlace());
}

}  // namespace Zan::SqratEx
