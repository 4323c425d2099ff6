#pragma once

#include <cstdint>

namespace pfx {

// Where the runtime gets its memory; the engine installs its allocator in the environment.
// The runtime puts its own size header and byte accounting on top.
class MemoryAllocatorInterface {
public:
    virtual ~MemoryAllocatorInterface() = default;
    // The second argument is an alignment hint the engine ignores.
    virtual void* Allocate(std::uint32_t size, std::uint32_t hint) = 0;
    virtual void Free(void* block, std::uint32_t hint) = 0;
    virtual std::uint32_t GetMaxSize() = 0;
};

}  // namespace pfx
