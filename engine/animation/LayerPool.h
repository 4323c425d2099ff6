#pragma once

#include <boost/pool/pool.hpp>

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

namespace Orrery {

// For pools only the game thread uses (layer controllers): no lock at all.
struct GameThreadOnly {
    void lock() {}
    void unlock() {}
};

// The process-wide pool of one class of layer, source record or layer controller: made on
// first use, first block of 32 objects, blocks kept until the process ends. With the default
// Mutex any thread may call it (the background load makes layers on the worker); pools of
// GameThreadOnly serve the game thread alone. Live objects are linked through a header in front
// of each, so making and destroying one never reaches the heap once the pool's blocks are there.
template <class T, class Mutex = std::mutex>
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
        auto* node = static_cast<Node*>(memory);
        T* object;
        try {
            object = new (node->storage) T(std::forward<Args>(args)...);
        } catch (...) {
            pool_.ordered_free(memory);
            throw;
        }
        node->previous = &head_;
        node->next = head_.next;
        head_.next->previous = node;
        head_.next = node;
        ++live_;
        return object;
    }

    // Destroys the object and gives its memory back in address order. Objects this pool no
    // longer holds (after DestroyAll) are left alone.
    void Destroy(T* object)
    {
        std::lock_guard lock(mutex_);
        Node* node = NodeOf(object);
        if (!node->next)
            return;
        Unlink(node);
        object->~T();
        pool_.ordered_free(node);
    }

    // Destroys every object still allocated (their textures go with them); run before the
    // graphics object is released and again when the process ends.
    void DestroyAll()
    {
        std::lock_guard lock(mutex_);
        while (head_.next != &head_) {
            Node* node = head_.next;
            Unlink(node);
            reinterpret_cast<T*>(node->storage)->~T();
            pool_.ordered_free(node);
        }
    }

    std::size_t LiveCount()
    {
        std::lock_guard lock(mutex_);
        return live_;
    }

    ~LayerPool() { DestroyAll(); }

private:
    struct Node {
        Node* previous;
        Node* next;  // null once the object is gone
        alignas(T) unsigned char storage[sizeof(T)];
    };

    static constexpr std::size_t kFirstBlock = 32;

    LayerPool() : pool_(sizeof(Node), kFirstBlock) { head_.previous = head_.next = &head_; }

    static Node* NodeOf(T* object)
    {
        return reinterpret_cast<Node*>(reinterpret_cast<unsigned char*>(object) - offsetof(Node, storage));
    }

    void Unlink(Node* node)
    {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        node->previous = node->next = nullptr;
        --live_;
    }

    Mutex mutex_;
    boost::pool<> pool_;
    Node head_{};
    std::size_t live_ = 0;
};

}  // namespace Orrery
