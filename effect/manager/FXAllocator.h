#pragma once

#include "effect/runtime/MemoryAllocatorInterface.h"

namespace Orrery {

// The process heap for the effect runtime; keeps no state, any thread.
class FXAllocator final : public pfx::MemoryAllocatorInterface {
public:
    void* Allocate(std::uint32_t size, std::uint32_t hint) override;
    void Free(void* block, std::uint32_t hint) override;
    std::uint32_t GetMaxSize() override;
};

}  // namespace Orrery
