#pragma once

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

// A device resource: textures, surfaces and buffers.
class IDirect3DResource9 : public ID3D9Unknown {
public:
    // Add-references the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Uploads pending CPU-side contents now when called on the rendering thread; otherwise at
    // the next use.
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};
