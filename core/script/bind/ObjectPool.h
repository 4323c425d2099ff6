#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace Sqrat {

// Fixed-size chunks carved from blocks that grow: the first holds 32 chunks, each later one twice
// as many as the one before, with no upper bound. A mutex guards every allocation and release.
// Blocks are freed when the pool is destroyed.
class ObjectPool {
public:
    ObjectPool(std::size_t chunkSize, std::size_t alignment);
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // Throws std::bad_alloc when the pool cannot grow.
    void* Allocate();
    void Free(void* chunk) noexcept;

    std::size_t ChunkSize() const { return chunkSize_; }
    // Chunks in all blocks, and chunks handed out.
    std::size_t Capacity() const;
    std::size_t InUse() const;

private:
    static constexpr std::size_t kFirstBlockChunks = 32;

    void Grow();

    mutable std::mutex mutex_;
    std::size_t chunkSize_;
    std::size_t alignment_;
    std::vector<void*> blocks_;
    void* free_ = nullptr;
    std::size_t nextBlockChunks_ = kFirstBlockChunks;
    std::size_t capacity_ = 0;
    std::size_t inUse_ = 0;
};

}  // namespace Sqrat
