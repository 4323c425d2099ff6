#pragma once

#include "host/d3d9/IDirect3DBaseTexture9.h"

class IDirect3DSurface9;

// A 2D texture with its mip levels. Level 0 row 0 is the top of the image (texture coordinate
// v = 0). Block-compressed levels are locked as rows of 4 x 4 blocks.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Add-references the surface, which keeps the texture alive.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // Marks the texture for the next UpdateTexture from it (the rectangle is not kept: the
    // whole texture is copied).
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

protected:
    ~IDirect3DTexture9() = default;
};
