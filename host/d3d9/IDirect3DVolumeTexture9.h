#pragma once

#include "host/d3d9/IDirect3DBaseTexture9.h"

// A 3D texture with its levels. Level 0 slice 0 row 0 is texture coordinate (0, 0, 0); a box is
// locked as slices of rows.
class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};
