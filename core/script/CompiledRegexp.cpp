/*
 * Wraps the regexp library's compiled pattern so each instance also records its pattern length.
 * KeepCompiledRegexp swaps the instance's pointer and release hook for a CompiledRegexp.
 * CallOnCompiledRegexp restores the library's pointer only for the length of each call. The
 * replacement hook frees both the pattern and the wrapper.
 */
#include "core/script/CompiledRegexp.h"

#include "core/script/LibraryCalls.h"

namespace Orrery {

namespace {

SQInteger ReleaseCompiledRegexp(SQUserPointer pointer, SQInteger size)
{
    auto* regexp = static_cast<CompiledRegexp*>(pointer);
    if (regexp->libraryRelease != nullptr)
        regexp->libraryRelease(regexp->compiled, size);
    delete regexp;
    return 1;
}

}  // namespace

std::size_t RegexpStackNeed(SQInteger patternBytes)
{
    return static_cast<std::size_t>(patternBytes) * kRegexpStackPerPatternByte + kRegexpCallStackReserve;
}

void KeepCompiledRegexp(HSQUIRRELVM v, SQInteger patternBytes)
{
    SQUserPointer compiled = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &compiled, nullptr)) || compiled == nullptr)
        return;
    auto* regexp = new CompiledRegexp{static_cast<SQRex*>(compiled), patternBytes, sq_getreleasehook(v, 1)};
    sq_setinstanceup(v, 1, regexp);
    sq_setreleasehook(v, 1, &ReleaseCompiledRegexp);
}

SQInteger CallOnCompiledRegexp(HSQUIRRELVM v, CompiledRegexp& regexp, SQInteger original, SQInteger arguments)
{
    sq_setinstanceup(v, 1, regexp.compiled);
    const SQInteger result = CallOriginal(v, original, arguments);
    // The wrapper is put back after the call, because the release hook casts the instance pointer
    // to CompiledRegexp.
    sq_setinstanceup(v, 1, &regexp);
    return result;
}

}  // namespace Orrery
