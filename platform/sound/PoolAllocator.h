#pragma once

#include <cstddef>
#include <mutex>
#include <new>

#include <boost/pool/pool.hpp>

namespace GX4 {

// Hands out blocks of one size from a pool shared by every allocator of the same block type,
// guarded by a mutex; the first chunk holds 32 blocks. For std::allocate_shared, which rebinds
// it to its own block of object and count.
template <class T>
class PoolAllocator {
public:
    using value_type = T;

    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count != 1) {
            return static_cast<T*>(::operator new(count * sizeof(T)));
        }
        Pool& pool = Shared();
        std::lock_guard lock(pool.lock);
        void* block = pool.blocks.malloc();
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept
    {
        if (count != 1) {
            ::operator delete(block);
            return;
        }
        Pool& pool = Shared();
        std::lock_guard lock(pool.lock);
        pool.blocks.free(block);
    }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t kFirstChunkBlocks = 32;

    struct Pool {
        std::mutex lock;
        boost::pool<> blocks{sizeof(T) < alignof(std::max_align_t) ? alignof(std::max_align_t) : sizeof(T),
                             kFirstChunkBlocks};
    };

    static Pool& Shared()
    {
        static Pool pool;
        return pool;
    }
};

}  // namespace GX4
