/*
 * Runs seed scripts on one Squirrel machine that every caller shares, and hands back each script's
 * returned value with a reference the caller must release.
 */
#include "tests/fuzz/seeds/ScriptValues.h"

#include <cstdlib>
#include <cstring>

namespace Seeds {

HSQUIRRELVM SeedMachine()
{
    static const HSQUIRRELVM vm = sq_open(1024);
    return vm;
}

HSQOBJECT EvaluateScript(const char* source)
{
    const HSQUIRRELVM vm = SeedMachine();
    if (SQ_FAILED(sq_compilebuffer(vm, source, static_cast<SQInteger>(std::strlen(source)), "seed", SQTrue)))
        std::abort();
    sq_pushroottable(vm);
    if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue)))
        std::abort();
    HSQOBJECT value;
    sq_getstackobj(vm, -1, &value);
    // The reference is taken before popping, so the value outlives its stack slot; the pop removes
    // it and the compiled closure beneath it.
    sq_addref(vm, &value);
    sq_pop(vm, 2);
    return value;
}

}  // namespace Seeds
