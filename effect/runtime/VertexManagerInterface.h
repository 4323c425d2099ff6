#pragma once

#include <cstdint>

namespace pfx {

class DrawInfo;
struct DrawCall;

// The bytes one vertex-buffer row of an instance's node draw table needs, and the word the
// manager keeps for the row (passed in and read back).
struct VertexRowRecord {
    std::int32_t byteCount = 0;
    std::uintptr_t rowWord = 0;
};

// One vertex allocation: the bytes wanted, the row's largest allocation so far, the row word.
struct VertexRequest {
    std::int32_t byteCount = 0;
    std::int32_t largestAllocation = 0;
    std::uintptr_t rowWord = 0;
};

// The engine's vertex buffers as the runtime sees them. Calls on the write buffer come from the
// thread that writes an effect's vertices, calls on the draw buffer from the drawing thread.
class VertexManagerInterface {
public:
    virtual ~VertexManagerInterface() = default;
    virtual void Begin(VertexRowRecord& row) = 0;
    virtual void Finish(VertexRowRecord& row) = 0;
    virtual void PrepareAllocate(const void* pass, VertexRequest& request) = 0;
    virtual void FinishAllocate(const void* pass, VertexRequest& request) = 0;
    virtual bool Reserve(std::int32_t bytes) = 0;
    virtual void* Allocate(VertexRequest& request) = 0;
    virtual void Unreserve(std::int32_t bytes) = 0;
    virtual void End(const void* first, const void* second) = 0;
    virtual std::int32_t GetWriteBufferIndex() = 0;
    virtual std::int32_t GetDrawBufferIndex() = 0;
    virtual std::int32_t GetBufferCount() = 0;
    virtual void SetStreamSource(const DrawInfo& info, const DrawCall& call) = 0;
    virtual void DrawPrimitive(const DrawInfo& info, const DrawCall& call) = 0;
};

}  // namespace pfx
