#pragma once

#include <atomic>
#include <utility>

#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/win32/Win32Types.h"

namespace Host {

// The reference count behind an interface of the stand-in: created at 1, destroyed at 0.
template <class Interface>
class RefCounted : public Interface {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** object) override { return QueryD3D9Interface(this, iid, object); }

    ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG Release() override
    {
        const ULONG remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) {
            delete this;
        }
        return remaining;
    }

    ULONG ReferenceCount() const { return count_.load(std::memory_order_relaxed); }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> count_{1};
};

// Holds one reference to what it stores and releases it when replaced or destroyed.
template <class T>
class ComRef {
public:
    struct AdoptTag {};
    static constexpr AdoptTag kAdopt{};

    ComRef() = default;
    // Adds a reference of its own.
    explicit ComRef(T* object) : object_(object)
    {
        if (object_) {
            object_->AddRef();
        }
    }
    // Takes over a reference the caller owns (a new object, or one handed out with a reference).
    ComRef(T* object, AdoptTag) : object_(object) {}
    ComRef(const ComRef& other) : ComRef(other.object_) {}
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComRef& operator=(const ComRef& other)
    {
        Reset(other.object_);
        return *this;
    }
    ComRef& operator=(ComRef&& other) noexcept
    {
        if (this != &other) {
            Adopt(std::exchange(other.object_, nullptr));
        }
        return *this;
    }
    ~ComRef() { Reset(nullptr); }

    void Reset(T* object)
    {
        // Setting what is held again (a state set to its current value) costs nothing.
        if (object == object_) {
            return;
        }
        if (object) {
            object->AddRef();
        }
        if (object_) {
            object_->Release();
        }
        object_ = object;
    }
    // Takes over a reference the caller already owns.
    void Adopt(T* object)
    {
        Reset(nullptr);
        object_ = object;
    }
    T* Get() const { return object_; }
    // The object with a reference added for the caller (null stays null).
    T* Share() const
    {
        if (object_) {
            object_->AddRef();
        }
        return object_;
    }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace Host
