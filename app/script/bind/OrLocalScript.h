#pragma once

#include "app/script/bind/Object.h"

#include <squirrel.h>

#include <cstddef>
#include <string>

namespace Sqrat {

// One compiled script closure on a machine, made from source text or from this build's bytecode
// (a closure written with sq_writeclosure) held in memory. Destroying it releases the closure.
class OrLocalScript : public Object {
public:
    // Loads and runs on v (the calling machine or coroutine).
    explicit OrLocalScript(HSQUIRRELVM v) : machine_(v) {}

    // Compiles source text; errors are raised on the machine, which reports them nowhere.
    bool CompileString(const char* source, std::size_t size, const char* sourceName);
    // Reads a serialised closure from memory.
    bool LoadBytecode(const void* data, std::size_t size);
    // Calls the closure with `this` = environment (the root table when it is null); the result is
    // dropped. False when there is no closure or the call fails.
    bool Run(const Object& environment);

    // The machine's error text of the last failure.
    const std::string& LastError() const { return lastError_; }

private:
    bool Adopt(bool loaded, SQInteger top);

    HSQUIRRELVM machine_;
    std::string lastError_;
};

}  // namespace Sqrat
