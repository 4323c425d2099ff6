/*
 * Interface of an index buffer resource: callers lock a byte range to write indices, unlock it,
 * and query its description.
 */
#pragma once

#include "host/d3d9/IDirect3DResource9.h"

// 16-bit (D3DFMT_INDEX16) or 32-bit (D3DFMT_INDEX32) indices.
class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};
