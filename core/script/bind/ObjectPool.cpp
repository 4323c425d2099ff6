/*
 * Hands out fixed-size chunks from blocks obtained with aligned operator new. Free chunks form a
 * singly linked list whose links are stored in the chunks themselves. Allocate takes the head of
 * the list, growing the pool when the list is empty, and Free pushes a chunk back onto it.
 */
#include "core/script/bind/ObjectPool.h"

#include <limits>
#include <new>

namespace Sqrat {

ObjectPool::ObjectPool(std::size_t chunkSize, std::size_t alignment)
{
    // The size and alignment are raised to at least a pointer, because a free chunk stores a link.
    alignment_ = alignment < alignof(void*) ? alignof(void*) : alignment;
    const std::size_t size = chunkSize < sizeof(void*) ? sizeof(void*) : chunkSize;
    // Every chunk starts on the alignment, and a free chunk holds the link to the next.
    chunkSize_ = (size + alignment_ - 1) / alignment_ * alignment_;
}

ObjectPool::~ObjectPool()
{
    for (void* block : blocks_)
        ::operator delete(block, std::align_val_t(alignment_));
}

void ObjectPool::Grow()
{
    const std::size_t chunks = nextBlockChunks_;
    // This guards both chunks * chunkSize_ and the doubling that follows against overflow.
    if (chunks > std::numeric_limits<std::size_t>::max() / chunkSize_ / 2)
        throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(::operator new(chunks * chunkSize_, std::align_val_t(alignment_)));
    blocks_.push_back(block);
    // Linking in reverse leaves free_ at the block's first chunk, so allocations proceed in
    // address order.
    for (std::size_t i = chunks; i-- > 0;) {
        void* chunk = block + i * chunkSize_;
        *static_cast<void**>(chunk) = free_;
        free_ = chunk;
    }
    capacity_ += chunks;
    // Blocks hold 32, 64, 128 ... chunks, so the capacity goes 32, 96, 224.
    nextBlockChunks_ = chunks * 2;
}

void* ObjectPool::Allocate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_)
        Grow();
    void* chunk = free_;
    free_ = *static_cast<void**>(chunk);
    ++inUse_;
    return chunk;
}

void ObjectPool::Free(void* chunk) noexcept
{
    if (!chunk)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    *static_cast<void**>(chunk) = free_;
    free_ = chunk;
    --inUse_;
}

std::size_t ObjectPool::Capacity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

std::size_t ObjectPool::InUse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_;
}

}  // namespace Sqrat
