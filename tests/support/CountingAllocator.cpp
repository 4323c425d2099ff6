#include "tests/support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
// The block's size sits before it, aligned for anything.
constexpr std::size_t kSizeRoom = alignof(std::max_align_t);

void* Take(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeRoom));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = gLive += size;
    std::size_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return block + kSizeRoom;
}

void Give(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kSizeRoom;
    gLive -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* pointer) noexcept { Give(pointer); }
void operator delete[](void* pointer) noexcept { Give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Give(pointer); }

namespace TestSupport {

std::size_t LiveBytes()
{
    return gLive.load();
}

void ResetPeakBytes()
{
    gPeak = gLive.load();
}

std::size_t PeakBytes()
{
    return gPeak.load();
}

}  // namespace TestSupport
