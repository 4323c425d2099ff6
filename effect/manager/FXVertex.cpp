/*
 * Serves the runtime's vertex manager from a fixed array of dynamic D3D9 vertex buffers.
 * CreateBuffers sizes the array once and AddBuffers fills later slots, raising the byte budget.
 * Lock selects and locks the write buffer, and Allocate hands out consecutive ranges of it.
 * SetStreamSource turns a vertex pointer into an offset from the draw buffer's recorded lock base.
 * Reserve and Unreserve keep a separate atomic total against the budget.
 */
#include "effect/manager/FXVertex.h"

#include <algorithm>

#include "effect/runtime/DrawCall.h"
#include "effect/runtime/DrawInfo.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"

namespace Orrery {

FXVertex::~FXVertex() { ReleaseBuffers(); }

bool FXVertex::CreateBuffers(IDirect3DDevice9* device, std::int32_t count, std::int32_t slots)
{
    ReleaseBuffers();
    count = std::max(count, 0);
    capacity_ = kBufferBytes;
    // The array gets max(count, slots) entries; for example, count 4 and slots 8 give 8 slots, of
    // which AddBuffers fills the first 4.
    buffers_.assign(static_cast<std::size_t>(std::max(count, slots)), BufferState{});
    // rows_ keeps the first count, so later buffers share draw-table rows through RowOf.
    rows_ = count;
    count_ = 0;
    gpuBudget_ = 0;
    writeIndex_ = 0;
    drawIndex_ = 0;
    // AddBuffers counts a slot even when its creation failed, so success also needs every one of
    // the count buffers to exist.
    return AddBuffers(device, count) == count && std::all_of(buffers_.begin(), buffers_.begin() + count,
                                                             [](const BufferState& state) { return state.buffer; });
}

std::int32_t FXVertex::AddBuffers(IDirect3DDevice9* device, std::int32_t count)
{
    const std::int32_t first = count_.load();
    // Requests beyond the slots are cut to the array size, and only slots from the current count
    // upward are created.
    count = std::min(count, static_cast<std::int32_t>(buffers_.size()));
    for (std::int32_t index = first; index < count; ++index) {
        CreateBuffer(device, buffers_[index]);
    }
    if (count > first) {
        // The budget is every buffer's capacity together; for example, 3 buffers give 196,608
        // bytes.
        gpuBudget_.store(std::int64_t{capacity_} * count);
        count_ = count;
    }
    return count_.load();
}

bool FXVertex::CreateBuffer(IDirect3DDevice9* device, BufferState& state)
{
    state = BufferState{};
    if (!device || FAILED(device->CreateVertexBuffer(kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                     D3DPOOL_DEFAULT, &state.buffer, nullptr))) {
        state.buffer = nullptr;
        return false;
    }
    return true;
}

void FXVertex::ReleaseBuffers()
{
    for (BufferState& state : buffers_) {
        if (state.buffer) {
            state.buffer->Release();
        }
        state.buffer = nullptr;
        state.lockBase = nullptr;
    }
}

bool FXVertex::Lock(std::int32_t index, std::uint32_t flags)
{
    if (index < 0 || index >= count_.load()) {
        return false;
    }
    writeIndex_ = index;
    BufferState& state = buffers_[index];
    // The buffer is emptied before locking, so even a failed lock leaves it with no vertices.
    state.used = 0;
    void* base = nullptr;
    if (!state.buffer || FAILED(state.buffer->Lock(0, 0, &base, flags))) {
        base = nullptr;
    }
    // A failed lock records a null base, and Allocate and SetStreamSource then refuse this buffer.
    state.lockBase = static_cast<std::uint8_t*>(base);
    return state.lockBase != nullptr;
}

void FXVertex::Unlock()
{
    BufferState* state = WriteBuffer();
    if (state && state->buffer && state->lockBase) {
        state->buffer->Unlock();
    }
}

void FXVertex::SetDrawBufferIndex(std::int32_t index) { drawIndex_ = index; }

FXVertex::BufferState* FXVertex::WriteBuffer()
{
    const std::int32_t index = writeIndex_;
    if (index < 0 || index >= count_.load()) {
        return nullptr;
    }
    return &buffers_[index];
}

void FXVertex::Begin(pfx::VertexRowRecord&) {}

void FXVertex::Finish(pfx::VertexRowRecord&) {}

void FXVertex::PrepareAllocate(const void*, pfx::VertexRequest&) {}

void FXVertex::FinishAllocate(const void*, pfx::VertexRequest&) {}

bool FXVertex::Reserve(std::int32_t bytes)
{
    if (bytes < 0) {
        return false;
    }
    std::int64_t now = gpuReserved_.load();
    do {
        // Once the sum would pass the budget, this fails without changing the total; a failed
        // exchange reloads now and checks again.
        if (now + bytes > gpuBudget_.load()) {
            return false;
        }
    } while (!gpuReserved_.compare_exchange_weak(now, now + bytes));
    return true;
}

void* FXVertex::Allocate(pfx::VertexRequest& request)
{
    BufferState* state = WriteBuffer();
    const std::int32_t n = request.byteCount;
    // The sum is taken in 64 bits. With 65,000 bytes used, a request of 600 fails because 65,600
    // exceeds the capacity.
    if (!state || n <= 0 || !state->lockBase || std::int64_t{state->used} + n > capacity_) {
        return nullptr;
    }
    state->start = state->used;
    state->used += n;
    return state->lockBase + state->start;
}

void FXVertex::Unreserve(std::int32_t bytes)
{
    if (bytes < 0) {
        return;
    }
    std::int64_t now = gpuReserved_.load();
    while (!gpuReserved_.compare_exchange_weak(now, now > bytes ? now - bytes : 0)) {
    }
}

void FXVertex::End(const void*, const void*) {}

// The runtime sees row indices: with 4 rows, buffer 6 reports row 2.
std::int32_t FXVertex::GetWriteBufferIndex() { return RowOf(writeIndex_); }

std::int32_t FXVertex::GetDrawBufferIndex() { return RowOf(drawIndex_); }

std::int32_t FXVertex::GetBufferCount() { return rows_; }

void FXVertex::SetStreamSource(const pfx::DrawInfo& info, const pfx::DrawCall& call)
{
    const std::int32_t index = drawIndex_;
    if (!info.device || index < 0 || index >= count_.load()) {
        return;
    }
    const BufferState& state = buffers_[index];
    const auto* vertex = static_cast<const std::uint8_t*>(call.firstVertex);
    // A pointer outside the buffer's last lock would give a nonsense offset: no stream then.
    if (!state.buffer || !state.lockBase || vertex < state.lockBase || vertex >= state.lockBase + capacity_) {
        return;
    }
    // The stream offset is the vertex's distance from the lock base, so the draw always starts at
    // vertex 0 of that offset.
    info.device->SetStreamSource(static_cast<UINT>(call.stream), state.buffer,
                                 static_cast<UINT>(vertex - state.lockBase), static_cast<UINT>(call.stride));
}

void FXVertex::DrawPrimitive(const pfx::DrawInfo& info, const pfx::DrawCall& call)
{
    if (!info.device) {
        return;
    }
    const auto type = static_cast<std::uint32_t>(call.primitiveType);
    info.device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), 0,
                               PrimitiveCount(type, static_cast<std::uint32_t>(call.vertexCount)));
}

std::uint32_t FXVertex::PrimitiveCount(std::uint32_t type, std::uint32_t n)
{
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n / 2;
    case D3DPT_LINESTRIP: return n > 0 ? n - 1 : 0;
    // For example, 7 vertices give 2 primitives as a triangle list and 5 as a strip or fan.
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n > 1 ? n - 2 : 0;
    default: return 0;
    }
}

}  // namespace Orrery
