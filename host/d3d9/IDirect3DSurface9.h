#pragma once

#include "host/d3d9/IDirect3DResource9.h"

// One image: a texture level, a render target or a depth-stencil surface.
class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Rows run top first. Render targets and depth-stencil surfaces cannot be locked.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};
