#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace Host {

class GlRenderer;

// The bytes of a vertex or index buffer: a CPU copy that any thread locks, and the OpenGL
// buffer that the rendering thread brings up to date before a draw reads it.
class BufferStorage {
public:
    explicit BufferStorage(UINT size) : bytes_(size, 0) {}

    UINT Size() const { return static_cast<UINT>(bytes_.size()); }
    // offset 0 and size 0 lock everything; a range beyond the end fails.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    // Rendering thread: the GL buffer with the latest unlocked contents; target is
    // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    unsigned PrepareGl(GlRenderer& renderer, unsigned target);
    // Gives the GL buffer back to the renderer for deletion.
    void ReleaseGl(GlRenderer& renderer);

    const std::uint8_t* Bytes() const { return bytes_.data(); }

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    int locks_ = 0;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
    UINT lockBegin_ = 0;
    UINT lockEnd_ = 0;
    bool readOnly_ = false;
    unsigned name_ = 0;
    bool allocated_ = false;
};

}  // namespace Host
