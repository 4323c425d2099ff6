#pragma once

// The runtime services an effect instance needs outside the engine, for tools, benchmarks and
// fuzz targets: a heap allocator and a vertex manager over RAM buffers. Single-threaded.

#include <cstdint>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/VertexManagerInterface.h"

namespace Fixture::Fx {

class HeapAllocator final : public pfx::MemoryAllocatorInterface {
public:
    void* Allocate(std::uint32_t size, std::uint32_t alignment) override;
    void Free(void* block, std::uint32_t size) override;
    std::uint32_t GetMaxSize() override { return 0x7FFFFFFFu; }
};

// `count` buffers of `bytes` each; space of the current buffer is handed out first come first
// served and taken back (and zeroed) by StartPass.
class RamVertexManager final : public pfx::VertexManagerInterface {
public:
    RamVertexManager(std::int32_t count, std::int32_t bytes);

    void StartPass();
    const std::uint8_t* Buffer(std::int32_t index) const { return buffers_[static_cast<std::size_t>(index)].data(); }

    void Begin(pfx::VertexRowRecord&) override {}
    void Finish(pfx::VertexRowRecord&) override {}
    void PrepareAllocate(const void*, pfx::VertexRequest&) override {}
    void FinishAllocate(const void*, pfx::VertexRequest&) override {}
    bool Reserve(std::int32_t) override { return true; }
    void* Allocate(pfx::VertexRequest& request) override;
    void Unreserve(std::int32_t) override {}
    void End(const void*, const void*) override {}
    std::int32_t GetWriteBufferIndex() override { return current_; }
    std::int32_t GetDrawBufferIndex() override { return current_; }
    std::int32_t GetBufferCount() override { return static_cast<std::int32_t>(buffers_.size()); }
    void SetStreamSource(const pfx::DrawInfo&, const pfx::DrawCall&) override {}
    void DrawPrimitive(const pfx::DrawInfo&, const pfx::DrawCall&) override {}

private:
    std::vector<std::vector<std::uint8_t>> buffers_;
    std::int32_t bytes_;
    std::int32_t current_ = 0;
    std::int32_t used_ = 0;
};

// What an effect reaches outside the runtime; null where a run needs none.
struct RuntimeServices {
    pfx::MemoryAllocatorInterface* allocator = nullptr;
    pfx::VertexManagerInterface* vertexManager = nullptr;
    pfx::HashInterface* textureNames = nullptr;
    pfx::HashInterface* modelNames = nullptr;
    pfx::HashInterface* effectNames = nullptr;
};

// The runtime's process-wide environment for the scope's lifetime: reset, marked initialised
// and given the services; reset again at the end, so that no run sees another's services. One
// scope at a time, on the thread that makes and steps the effects.
class EnvironmentScope {
public:
    explicit EnvironmentScope(const RuntimeServices& services);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    pfx::Environment& environment;
};

// Installs a heap allocator and a vertex manager of one empty buffer into the runtime's
// environment for its lifetime (benchmarks that step without writing vertices).
class StepOnlyRuntime {
public:
    StepOnlyRuntime();
    ~StepOnlyRuntime();
    StepOnlyRuntime(const StepOnlyRuntime&) = delete;
    StepOnlyRuntime& operator=(const StepOnlyRuntime&) = delete;

private:
    HeapAllocator heap_;
    RamVertexManager vertices_{1, 0};
    EnvironmentScope scope_{{.allocator = &heap_, .vertexManager = &vertices_}};

public:
    pfx::Environment& environment = scope_.environment;
};

}  // namespace Fixture::Fx
