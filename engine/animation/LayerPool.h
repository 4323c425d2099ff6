#pragma once

#include <boost/pool/pool.hpp>

#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

namespace Orrery {

// The process-wide pool of one class of layer or source record: made on first use, first
// block of 32 objects, blocks kept until the process ends. Any thread may call it (the
// background load makes layers on the worker); one mutex guards the pool.
template <class T>
class LayerPool {
public:
    static LayerPool& Instance()
    {
        static LayerPool pool;
        return pool;
    }

    template <class... Args>
    T* Make(Args&&... args)
    {
        std::lock_guard lock(mutex_);
        void* memory = pool_.malloc();
        if (!memory)
            throw std::bad_alloc();
        T* object;
        try {
            object = new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            pool_.ordered_free(memory);
            throw;
        }
        live_.insert(object);
        return object;
    }

    // Destroys the object and gives its memory back in address order.
    void Destroy(T* object)
    {
        std::lock_guard lock(mutex_);
        if (live_.erase(object) == 0)
            return;
        object->~T();
        pool_.ordered_free(object);
    }

    // Destroys every object still allocated (their textures go with them); run before the
    // graphics object is released and again when the process ends.
    void DestroyAll()
    {
        std::lock_guard lock(mutex_);
        for (T* object : live_) {
            object->~T();
            pool_.ordered_free(object);
        }
        live_.clear();
    }

    std::size_t LiveCount()
    {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

    ~LayerPool() { DestroyAll(); }

private:
    static constexpr std::size_t kFirstBlock = 32;

    LayerPool() : pool_(sizeof(T), kFirstBlock) {}

    std::mutex mutex_;
    boost::pool<> pool_;
    std::unordered_set<T*> live_;
};

}  // namespace Orrery
