/*
 * Declares the vertex-buffer resource. Device lookup, preloading, locking, unlocking and GL
 * preparation all go to its BufferStorage member, and the class itself keeps only the usage and
 * FVF code for GetDesc. The destructor is private, so outside code cannot delete the object
 * directly.
 */
#pragma once

#include <memory>

#include "host/d3d9/BufferStorage.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

class VertexBuffer9 final : public RefCounted<IDirect3DVertexBuffer9> {
public:
    VertexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return storage_.GetDevice(device); }
    void PreLoad() override { storage_.PreLoad(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    // Offset, size and flags pass through unchanged; the buffer adds no checks of its own.
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override
    {
        return storage_.Lock(offsetToLock, sizeToLock, data, flags);
    }
    HRESULT Unlock() override { return storage_.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    // Rendering thread.
    unsigned PrepareGl(UINT readEnd = UINT_MAX) { return storage_.PrepareGl(readEnd); }

private:
    ~VertexBuffer9() override = default;

    BufferStorage storage_;
    DWORD usage_;
    DWORD fvf_;
};

}  // namespace Host
