/*
 * Replaces every form of global new and delete with malloc-based versions that store a Header just
 * before each block. delete reads that header to find the size and the true start. An atomic
 * live-byte count and its high-water mark are updated on each allocation and release. TestSupport
 * reads both, and ResetPeakBytes lowers the mark to the current live count.
 */
#include "tests/support/CountingAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Every form of the global allocation functions is replaced, nothrow and aligned ones too: a
// runtime that provides its own (a sanitizer's) would otherwise hand out a block that one of
// the replaced forms then takes back.

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

// What sits just before every block: its size and how far before it the allocation starts.
struct Header {
    // The size asked for, excluding the header room.
    std::size_t size;
    // The distance from the malloc start back from the block.
    std::size_t room;
};
// The room before a block keeps the block aligned for anything (or for what it asks, if more).
constexpr std::size_t kPlainRoom = alignof(std::max_align_t);
// The header must fit in the room before an ordinarily aligned block.
static_assert(sizeof(Header) <= kPlainRoom);

Header* HeaderOf(void* pointer)
{
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(pointer) - sizeof(Header));
}

void* TryTake(std::size_t size, std::size_t alignment) noexcept
{
    // Room of at least the alignment keeps start+room aligned. With alignment 64, posix_memalign
    // gives an aligned start, the block sits 64 bytes after it, and the header takes the last
    // bytes of that gap.
    const std::size_t room = std::max(alignment, kPlainRoom);
    // Refuses sizes where size+room would wrap around.
    if (size > static_cast<std::size_t>(-1) - room)
        return nullptr;
    void* start = nullptr;
    // malloc already aligns to max_align_t, which covers any alignment up to kPlainRoom.
    if (alignment <= kPlainRoom)
        start = std::malloc(size + room);
    else if (posix_memalign(&start, alignment, size + room) != 0)
        start = nullptr;
    if (start == nullptr)
        return nullptr;
    void* block = static_cast<unsigned char*>(start) + room;
    *HeaderOf(block) = Header{size, room};
    // += on the atomic returns the new total, which is used for the peak.
    const std::size_t live = gLive += size;
    std::size_t peak = gPeak.load();
    // A failed compare_exchange reloads peak, so the loop stops once peak is at least live.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void* Take(std::size_t size, std::size_t alignment)
{
    void* block = TryTake(size, alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void Give(void* pointer) noexcept
{
    // Deleting null does nothing, as the standard requires.
    if (pointer == nullptr)
        return;
    const Header header = *HeaderOf(pointer);
    // The header's size is used, never the size a sized delete passes.
    gLive -= header.size;
    // Frees the start of the allocation, not the block; posix_memalign memory is also released
    // with free.
    std::free(static_cast<unsigned char*>(pointer) - header.room);
}

std::size_t Aligned(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

// Plain forms ask for kPlainRoom alignment, taking the malloc path.
void* operator new(std::size_t size) { return Take(size, kPlainRoom); }
void* operator new[](std::size_t size) { return Take(size, kPlainRoom); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryTake(size, kPlainRoom); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryTake(size, kPlainRoom); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Take(size, Aligned(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Take(size, Aligned(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return TryTake(size, Aligned(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return TryTake(size, Aligned(alignment));
}

void operator delete(void* pointer) noexcept { Give(pointer); }
void operator delete[](void* pointer) noexcept { Give(pointer); }
// The size argument is ignored; Give reads it from the header.
void operator delete(void* pointer, std::size_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Give(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Give(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Give(pointer); }
// The alignment argument is ignored because the header records the room.
void operator delete(void* pointer, std::align_val_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Give(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Give(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Give(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Give(pointer); }

namespace TestSupport {

std::size_t LiveBytes()
{
    return gLive.load();
}

void ResetPeakBytes()
{
    // After a reset, PeakBytes measures the highest total since then, counting what was already
    // live.
    gPeak = gLive.load();
}

std::size_t PeakBytes()
{
    return gPeak.load();
}

}  // namespace TestSupport
