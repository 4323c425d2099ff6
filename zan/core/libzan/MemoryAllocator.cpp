/*
 * Implements the single C-heap allocator that IMemoryAllocator hands to plugins, with each call
 * going straight to malloc, realloc or free.
 */
#include "zan/core/libzan/MemoryAllocator.h"

#include <cstdlib>

namespace Zan {

DefaultMemoryAllocator& DefaultMemoryAllocator::Instance()
{
    // A function-local static is built once, on the first call, and C++ makes that construction
    // thread-safe.
    static DefaultMemoryAllocator allocator;
    return allocator;
}

void* DefaultMemoryAllocator::Allocate(std::size_t size) { return std::malloc(size); }

void* DefaultMemoryAllocator::Reallocate(void* pointer, std::size_t size) { return std::realloc(pointer, size); }

void DefaultMemoryAllocator::Free(void* pointer) { std::free(pointer); }

}  // namespace Zan
