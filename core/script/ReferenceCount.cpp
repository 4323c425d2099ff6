#include "core/script/ReferenceCount.h"

#include <cstddef>
#include <cstring>

namespace Orrery {

namespace {

// The head of every counted object of the packaged Squirrel 3.1 build: a vtable pointer, then
// the reference count. The public API gives only the count of sq_addref references; a test keeps
// this mirror honest against known counts.
struct CountedObjectHead {
    void* vtable;
    SQUnsignedInteger references;
};

}  // namespace

SQUnsignedInteger ReadReferenceCount(const HSQOBJECT& object)
{
    if (!ISREFCOUNTED(object._type) || !object._unVal.pRefCounted)
        return 0;
    SQUnsignedInteger references = 0;
    std::memcpy(&references,
                reinterpret_cast<const unsigned char*>(object._unVal.pRefCounted) + offsetof(CountedObjectHead, references),
                sizeof references);
    return references;
}

}  // namespace Orrery
