#pragma once

#include <cstddef>

namespace Zan {

// Memory that plugins may take from the program's heap. Any thread.
class IMemoryAllocator {
public:
    virtual void* Allocate(std::size_t size) = 0;
    virtual void* Reallocate(void* pointer, std::size_t size) = 0;
    virtual void Free(void* pointer) = 0;

protected:
    ~IMemoryAllocator() = default;
};

// The C heap (malloc, realloc, free); one instance, made on first use.
class DefaultMemoryAllocator final : public IMemoryAllocator {
public:
    static DefaultMemoryAllocator& Instance();
    void* Allocate(std::size_t size) override;
    void* Reallocate(void* pointer, std::size_t size) override;
    void Free(void* pointer) override;
};

}  // namespace Zan
