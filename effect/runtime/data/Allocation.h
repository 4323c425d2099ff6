#pragma once

#include <cstdint>

namespace pfx {

// Every runtime buffer comes from the installed allocator behind a 16-byte header whose first
// word is the payload size; the allocated-bytes counter (statistics counter 10, atomic: the
// loader thread builds while others free) follows the payloads. Requests of 0 or fewer bytes,
// or of more than an instance may hold, give no buffer.
inline constexpr std::int64_t kMaxInstanceBytes = 64ll << 20;

// An instance writes all its vertices into one 65,536-byte vertex buffer, room for at most 3,276
// primitives of the smallest kind; its emitters' pools together hold at most this many, five
// times that. Larger pools are never drawn and would only cost their steps and depth sorts.
inline constexpr std::int64_t kMaxInstancePrimitives = 16384;

void* AllocateBlock(std::int64_t bytes);
void FreeBlock(void* payload);
std::int64_t AllocatedBytes();

// What one instance has taken so far: construction fails once an instance passes the limit.
struct AllocationBudget {
    std::int64_t used = 0;
    bool exceeded = false;

    void* Allocate(std::int64_t bytes);
};

}  // namespace pfx
