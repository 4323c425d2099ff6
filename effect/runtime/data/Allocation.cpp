/*
 * Wraps the installed allocator so that every block carries a 16-byte header whose first word is
 * the payload size. FreeBlock reads that word back to subtract it from the allocated-bytes
 * counter. AllocationBudget keeps a per-instance running total on top of AllocateBlock.
 */
#include "effect/runtime/data/Allocation.h"

#include <cstring>

#include "effect/runtime/Environment.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/Statistics.h"

namespace pfx {
namespace {
constexpr std::int64_t kHeaderBytes = 16;
}

void* AllocateBlock(std::int64_t bytes)
{
    MemoryAllocatorInterface* allocator = Environment::Get().allocator;
    // With no allocator, a size of 0 or less, or a size past 64 MiB, the result is null, so the
    // size below fits 32 bits.
    if (!allocator || bytes <= 0 || bytes > kMaxInstanceBytes) {
        return nullptr;
    }
    auto* block = static_cast<std::uint8_t*>(allocator->Allocate(static_cast<std::uint32_t>(bytes + kHeaderBytes), 16));
    if (!block) {
        return nullptr;
    }
    const auto size = static_cast<std::uint32_t>(bytes);
    const std::uint32_t zero = 0;
    // Word 0 holds the payload size and word 1 zero; the header's other 8 bytes are left as the
    // allocator returned them.
    std::memcpy(block, &size, 4);
    std::memcpy(block + 4, &zero, 4);
    Statistic(kAllocatedBytes).fetch_add(size);
    return block + kHeaderBytes;
}

void FreeBlock(void* payload)
{
    if (!payload) {
        return;
    }
    auto* block = static_cast<std::uint8_t*>(payload) - kHeaderBytes;
    std::uint32_t size;
    std::memcpy(&size, block, 4);
    Statistic(kAllocatedBytes).fetch_sub(size);
    if (MemoryAllocatorInterface* allocator = Environment::Get().allocator) {
        allocator->Free(block, 16);
    }
}

std::int64_t AllocatedBytes() { return Statistic(kAllocatedBytes).load(); }

void* AllocationBudget::Allocate(std::int64_t bytes)
{
    if (bytes <= 0) {
        return nullptr;
    }
    // The check comes before allocating: with 60 MiB used, a 5 MiB request sets exceeded and
    // returns null.
    if (used + bytes > kMaxInstanceBytes) {
        exceeded = true;
        return nullptr;
    }
    void* payload = AllocateBlock(bytes);
    if (payload) {
        used += bytes;
    }
    return payload;
}

}  // namespace pfx
