#pragma once

#include "core/script/bind/ClassData.h"
#include "core/script/bind/Convert.h"
#include "core/script/bind/Error.h"
#include "core/script/bind/InstanceRecord.h"
#include "core/script/bind/ObjectPool.h"
#include "core/script/bind/Overloads.h"

#include <squirrel.h>

#include <atomic>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Sqrat {

namespace detail {

// The pool of one class. Made on first use with the size of the shared block (object and
// reference counts together); lives until the process ends.
template <class Owner>
struct ClassPoolSlot {
    static inline std::atomic<ObjectPool*> made{nullptr};
};

template <class Owner>
ObjectPool& ClassPool(std::size_t chunkSize, std::size_t alignment)
{
    static ObjectPool pool(chunkSize, alignment);
    ClassPoolSlot<Owner>::made.store(&pool, std::memory_order_release);
    return pool;
}

// Allocates the shared blocks of Owner objects from Owner's pool.
template <class T, class Owner>
struct PoolAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = PoolAllocator<U, Owner>;
    };

    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U, Owner>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        ObjectPool& pool = ClassPool<Owner>(sizeof(T), alignof(T));
        if (pool.ChunkSize() < sizeof(T))
            return static_cast<T*>(::operator new(sizeof(T), std::align_val_t(alignof(T))));
        return static_cast<T*>(pool.Allocate());
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        ObjectPool& pool = ClassPool<Owner>(sizeof(T), alignof(T));
        if (n != 1 || pool.ChunkSize() < sizeof(T))
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            pool.Free(p);
    }

    template <class U>
    bool operator==(const PoolAllocator<U, Owner>&) const noexcept
    {
        return true;
    }
};

}  // namespace detail

// Engine objects that scripts create: each object and its reference counts share one chunk of
// the class's pool, and the script instance holds one use of it, so the object lives while the
// instance or any engine holder does. A class constructible from the machine (C(HSQUIRRELVM, ...))
// gets the constructing machine, so its constructor can attach the system.
template <class C>
struct SharedPoolAllocator {
    static constexpr bool kScriptConstructible = true;

    // A new pooled object; engine code makes its objects of the class with it too.
    template <class... Args>
    static std::shared_ptr<C> Make(HSQUIRRELVM v, Args&&... args)
    {
        detail::PoolAllocator<C, C> allocator;
        if constexpr (std::is_constructible_v<C, HSQUIRRELVM, Args...>)
            return std::allocate_shared<C>(allocator, v, std::forward<Args>(args)...);
        else
            return std::allocate_shared<C>(allocator, std::forward<Args>(args)...);
    }

    static std::shared_ptr<C> FromValue(const C& object)
        requires std::is_copy_constructible_v<C>
    {
        return std::allocate_shared<C>(detail::PoolAllocator<C, C>(), object);
    }

    // The script constructor: a new object attached to the instance at 1.
    static SQInteger New(HSQUIRRELVM v)
    {
        detail::ClassData* data = detail::MachineData::Get(v).FindClass(typeid(C));
        if (!data)
            return RaiseError(v, "class not bound on this machine");
        return detail::GuardedCall(v, data->machine, [data](HSQUIRRELVM vm) -> SQInteger {
            std::shared_ptr<C> object = Make(vm);
            C* raw = object.get();
            detail::AttachInstance(vm, 1, *data, raw, std::move(object));
            return 0;
        });
    }

    // Attaches an object the engine holds to the instance at idx: the instance takes a use.
    static void Copy(HSQUIRRELVM v, SQInteger idx, const std::shared_ptr<C>& object)
    {
        detail::ClassData& data = detail::RequireClass<C>(v);
        detail::AttachInstance(v, idx, data, object.get(), object);
    }

    // The class's pool; null until the first object of the class is made.
    static const ObjectPool* Pool() { return detail::ClassPoolSlot<C>::made.load(std::memory_order_acquire); }
};

}  // namespace Sqrat
