#include "effect/manager/FXPool.h"

#include <new>

namespace Orrery {

void* FXPoolStorage::Take(std::size_t bytes)
{
    // A request larger than a record (not made by allocate_shared of the pooled type) goes to
    // the heap.
    if (bytes > recordBytes_) {
        return ::operator new(bytes);
    }
    std::lock_guard lock(mutex_);
    if (free_.empty()) {
        chunks_.push_back(std::make_unique<std::byte[]>(recordBytes_ * kGrowth));
        for (std::size_t i = 0; i < kGrowth; ++i) {
            free_.push_back(chunks_.back().get() + i * recordBytes_);
        }
    }
    void* record = free_.back();
    free_.pop_back();
    return record;
}

void FXPoolStorage::Give(void* record, std::size_t bytes)
{
    if (bytes > recordBytes_) {
        ::operator delete(record);
        return;
    }
    std::lock_guard lock(mutex_);
    free_.push_back(record);
}

}  // namespace Orrery
