#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "effect/runtime/VertexManagerInterface.h"

class IDirect3DDevice9;
class IDirect3DVertexBuffer9;

namespace Orrery {

// The engine's effect vertex buffers: dynamic, write-only buffers of 65,536 bytes. Allocate works
// on the write buffer and comes from the thread that writes effects (the loader thread);
// SetStreamSource and DrawPrimitive work on the draw buffer and come from the game thread.
// Reserve and Unreserve charge the GPU particles' device memory to a budget of their own (every
// buffer's bytes together, counted atomically), not to the buffer the loader thread is writing:
// any thread. The buffers are the device layer's CPU copies, so locking on
// the loader thread is allowed; they upload when the game thread draws.
// An instance keeps one draw-table row per buffer of the first count (GetBufferCount); a
// buffer added later shares the row of its index modulo that count. An effect writes and draws
// only its own newest buffer, under its own lock, so two buffers of one effect never need
// their rows at the same time.
class FXVertex final : public pfx::VertexManagerInterface {
public:
    static constexpr std::int32_t kBufferBytes = 65536;

    ~FXVertex() override;

    // Creates count buffers, with room for up to slots buffers (at least count) added later.
    bool CreateBuffers(IDirect3DDevice9* device, std::int32_t count, std::int32_t slots = 0);
    // Adds buffers up to count (within the slots); the buffers there are afterwards. Any thread;
    // one at a time, and never together with CreateBuffers or ReleaseBuffers.
    std::int32_t AddBuffers(IDirect3DDevice9* device, std::int32_t count);
    void ReleaseBuffers();
    // Selects buffer index for writing, empties it and locks it whole; false (and no lock base)
    // when the lock fails.
    bool Lock(std::int32_t index, std::uint32_t flags);
    void Unlock();
    void SetDrawBufferIndex(std::int32_t index);

    void Begin(pfx::VertexRowRecord& row) override;
    void Finish(pfx::VertexRowRecord& row) override;
    void PrepareAllocate(const void* pass, pfx::VertexRequest& request) override;
    void FinishAllocate(const void* pass, pfx::VertexRequest& request) override;
    bool Reserve(std::int32_t bytes) override;
    void* Allocate(pfx::VertexRequest& request) override;
    void Unreserve(std::int32_t bytes) override;
    void End(const void* first, const void* second) override;
    std::int32_t GetWriteBufferIndex() override;
    std::int32_t GetDrawBufferIndex() override;
    std::int32_t GetBufferCount() override;
    void SetStreamSource(const pfx::DrawInfo& info, const pfx::DrawCall& call) override;
    void DrawPrimitive(const pfx::DrawInfo& info, const pfx::DrawCall& call) override;

    // Primitives drawn for a vertex count (0 for an unknown type).
    static std::uint32_t PrimitiveCount(std::uint32_t type, std::uint32_t vertexCount);
    // Tests look at the bookkeeping of a buffer.
    std::int32_t UsedBytes(std::int32_t index) const { return buffers_[index].used; }
    std::int64_t GpuReservedBytes() const { return gpuReserved_.load(); }
    std::int64_t GpuBudget() const { return gpuBudget_.load(); }
    IDirect3DVertexBuffer9* Buffer(std::int32_t index) const { return buffers_[index].buffer; }
    std::int32_t BufferCount() const { return count_.load(); }

private:
    struct BufferState {
        IDirect3DVertexBuffer9* buffer = nullptr;
        // Stays recorded after the unlock: it turns vertex pointers into offsets for drawing.
        std::uint8_t* lockBase = nullptr;
        std::int32_t used = 0;
        std::int32_t start = 0;
    };

    BufferState* WriteBuffer();
    bool CreateBuffer(IDirect3DDevice9* device, BufferState& state);
    std::int32_t RowOf(std::int32_t index) const { return rows_ > 0 && index >= 0 ? index % rows_ : index; }

    std::int32_t capacity_ = kBufferBytes;
    // Sized once by CreateBuffers, so that adding buffers never moves the ones in use.
    std::vector<BufferState> buffers_;
    std::atomic<std::int32_t> count_{0};
    std::int32_t rows_ = 0;
    std::atomic<std::int32_t> writeIndex_{0};
    std::atomic<std::int32_t> drawIndex_{0};
    std::atomic<std::int64_t> gpuBudget_{0};
    std::atomic<std::int64_t> gpuReserved_{0};
};

}  // namespace Orrery
