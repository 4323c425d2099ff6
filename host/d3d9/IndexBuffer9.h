/*
 * A reference-counted index buffer that forwards device access, preloading, locking and GL
 * preparation to its BufferStorage. The only state it keeps itself is the usage and index format,
 * which GetDesc and IndexSize read.
 */
#pragma once

#include <memory>

#include "host/d3d9/BufferStorage.h"
#include "host/d3d9/IDirect3DIndexBuffer9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

class IndexBuffer9 final : public RefCounted<IDirect3DIndexBuffer9> {
public:
    IndexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override { return storage_.GetDevice(device); }
    void PreLoad() override { storage_.PreLoad(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override
    {
        return storage_.Lock(offsetToLock, sizeToLock, data, flags);
    }
    HRESULT Unlock() override { return storage_.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    // Rendering thread.
    unsigned PrepareGl() { return storage_.PrepareGl(); }
    // 2 or 4.
    UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }

private:
    // Private, so callers cannot delete it directly and the object ends through its reference
    // count.
    ~IndexBuffer9() override = default;

    BufferStorage storage_;
    DWORD usage_;
    // Any format other than D3DFMT_INDEX32 is treated as 2-byte indices by IndexSize.
    D3DFORMAT format_;
};

}  // namespace Host
