#pragma once

#include <atomic>
#include <cstdint>

#include "effect/runtime/MemoryAllocatorInterface.h"

namespace Orrery {

// The process heap for the effect runtime; any thread. One serves every manager and lives to
// the end of the process, so it stays installed after a manager finalizes: an effect or binary
// let go after its manager's Finalize (its manager ends only after it) still gives its
// instance's blocks back.
class FXAllocator final : public pfx::MemoryAllocatorInterface {
public:
    static FXAllocator& Process();

    void* Allocate(std::uint32_t size, std::uint32_t hint) override;
    void Free(void* block, std::uint32_t hint) override;
    std::uint32_t GetMaxSize() override;

    // Blocks handed out and not given back yet: for tests.
    std::int64_t LiveBlocks() const { return liveBlocks_.load(); }

private:
    FXAllocator() = default;

    std::atomic<std::int64_t> liveBlocks_{0};
};

}  // namespace Orrery
