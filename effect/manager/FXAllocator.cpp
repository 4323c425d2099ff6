/*
 * Hands out the effect runtime's memory from the C heap and counts the blocks not yet freed, so
 * tests can check that instances gave every block back.
 */
#include "effect/manager/FXAllocator.h"

#include <cstdlib>

namespace Orrery {

FXAllocator& FXAllocator::Process()
{
    // Never destroyed: instances may end during shutdown.
    static FXAllocator* allocator = new FXAllocator;
    return *allocator;
}

void* FXAllocator::Allocate(std::uint32_t size, std::uint32_t)
{
    void* block = std::malloc(size);
    if (block) {
        // Counted only when malloc succeeds, and Free skips null, so failures never move the
        // count.
        liveBlocks_.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void FXAllocator::Free(void* block, std::uint32_t)
{
    if (block) {
        liveBlocks_.fetch_sub(1, std::memory_order_relaxed);
    }
    std::free(block);
}

std::uint32_t FXAllocator::GetMaxSize() { return 0x7FFFFFFFu; }

}  // namespace Orrery
