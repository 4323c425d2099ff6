#pragma once

#include "core/script/bind/OrLocalScript.h"

#include <squirrel.h>

#include <cstddef>

namespace Zan::SqratEx {

// A compiled closure whose Run takes the environment to use as `this`. Compile and run failures
// throw Sqrat::Exception with the machine's last error text. Game thread only.
class LocalScript : public Sqrat::OrLocalScript {
public:
    explicit LocalScript(HSQUIRRELVM v) : Sqrat::OrLocalScript(v) {}

    // Throws when the text does not compile (the exception's call stack holds the place).
    void CompileString(const char* text, const char* sourceName);
    // 0, or -1 when the bytes are no closure this build can read.
    int LoadBytecode(const void* bytes, std::size_t size);
    // Nothing without a closure; the root table is `this` for a null environment.
    void Run(const Sqrat::Object& environment);
};

}  // namespace Zan::SqratEx
