#pragma once

#include "host/d3d9/IDirect3DResource9.h"

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // sizeToLock 0 with offset 0 locks the whole buffer. Any thread may lock; the contents are
    // uploaded on the rendering thread before the next draw that reads them.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};
