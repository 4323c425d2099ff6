#include "zan/core/script/ZanResourceAllocator.h"

#include "host/win32/DebugOutput.h"

namespace Zan::SqratEx {

void ReportLostResourceCount()
{
    // "Failed to change the reference count of a Zan::Resource"
    Host::OutputDebugStringA("Zan::Resource\x82\xcc\x8e\x51\x8f\xc6\x83\x4a\x83\x45\x83\x93\x83\x5e\x91\x80\x8d\xec\x82\xc9\x8e\xb8\x94\x73\n");
}

}  // namespace Zan::SqratEx
