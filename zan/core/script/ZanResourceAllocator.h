#pragma once

#include "core/script/bind/Allocator.h"

#include <memory>

namespace Zan::SqratEx {

// Written to the debugger output when a counted script instance is released after its resource
// was destroyed by other means than its self handle.
void ReportLostResourceCount();

// The allocator policy of script-visible resources (classes derived from Zan::Resource). Scripts
// cannot construct them. An instance made from a resource by value (a push by value, a clone, a
// BindToTableByName) holds one count of the resource's self handle until the machine releases
// it; an instance made from a pointer holds nothing.
template <class C>
struct ZanResourceAllocator {
    static constexpr bool kScriptConstructible = false;

    static std::shared_ptr<void> FromValue(const C& object)
    {
        auto anchor = object.SelfAnchor();
        if (!anchor)
            return nullptr;
        void* raw = const_cast<C*>(&object);
        return std::shared_ptr<void>(raw, [anchor = std::move(anchor)](void*) mutable {
            if (!anchor->Holds())
                ReportLostResourceCount();
            anchor.reset();
        });
    }
};

}  // namespace Zan::SqratEx
