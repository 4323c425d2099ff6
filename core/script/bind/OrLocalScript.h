#pragma once

#include "core/script/bind/Object.h"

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

    // Compiles source text; a failure leaves its text and place here.
    bool CompileString(const char* source, std::size_t size, const char* sourceName);
    // Reads a serialised closure from memory.
    bool LoadBytecode(const void* data, std::size_t size);
    // Calls the closure with `this` = environment (the root table when it is null); the result is
    // dropped. False when there is no closure or the call fails.
    bool Run(const Object& environment);

    // The machine's error text of the last failure.
    const std::string& LastError() const { return lastError_; }
    // Where the last failure happened: "file:line:column: message" of a compile error, or the
    // call stack a run's error unwound; empty when it is not known.
    const std::string& LastErrorPlace() const { return lastErrorPlace_; }

private:
    bool Adopt(bool loaded, SQInteger top);

    HSQUIRRELVM machine_;
    std::string lastError_;
    std::string lastErrorPlace_;
};

}  // namespace Sqrat
