#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Orrery {

// Storage for one kind of small engine object, grown 32 records at a time and never shrunk;
// any thread may allocate and free (one lock). Used with std::allocate_shared, so records are
// the shared control block and the object together.
class FXPoolStorage {
public:
    static constexpr std::size_t kGrowth = 32;

    explicit FXPoolStorage(std::size_t recordBytes) : recordBytes_((recordBytes + 15) / 16 * 16) {}
    FXPoolStorage(const FXPoolStorage&) = delete;
    FXPoolStorage& operator=(const FXPoolStorage&) = delete;

    void* Take(std::size_t bytes);
    void Give(void* record, std::size_t bytes);

private:
    std::mutex mutex_;
    std::size_t recordBytes_;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<void*> free_;
};

template <class T>
class FXPoolAllocator {
public:
    using value_type = T;

    explicit FXPoolAllocator(FXPoolStorage& storage) : storage_(&storage) {}
    template <class U>
    FXPoolAllocator(const FXPoolAllocator<U>& other) : storage_(other.storage_)
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(storage_->Take(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { storage_->Give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const FXPoolAllocator<U>& other) const
    {
        return storage_ == other.storage_;
    }

    FXPoolStorage* storage_;
};

}  // namespace Orrery
