#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;

namespace Host {

struct DeviceShared;

// The bytes of a vertex or index buffer: a CPU copy that any thread locks, and the OpenGL
// buffer that the rendering thread brings up to date before a draw reads it. A D3DPOOL_DEFAULT
// buffer counts among the device's default-pool resources while it lives.
class BufferStorage {
public:
    // target is GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER.
    BufferStorage(std::shared_ptr<DeviceShared> shared, UINT size, D3DPOOL pool, unsigned target);
    ~BufferStorage();

    BufferStorage(const BufferStorage&) = delete;
    BufferStorage& operator=(const BufferStorage&) = delete;

    UINT Size() const { return static_cast<UINT>(bytes_.size()); }
    D3DPOOL Pool() const { return pool_; }
    HRESULT GetDevice(IDirect3DDevice9** device);
    // offset 0 and size 0 lock everything; a range beyond the end fails.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    // Uploads now when called on the rendering thread; otherwise at the next draw.
    void PreLoad();

    // Rendering thread: the GL buffer with the latest unlocked contents of its first readEnd
    // bytes (what a draw reads). Bytes changed beyond them wait for a draw that reads them: a
    // dynamic buffer locked whole and filled in part then sends only the part drawn.
    unsigned PrepareGl(UINT readEnd = UINT_MAX);

private:
    std::shared_ptr<DeviceShared> shared_;
    D3DPOOL pool_;
    unsigned target_;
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
