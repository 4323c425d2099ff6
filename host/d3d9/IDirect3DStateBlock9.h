#pragma once

#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

// A saved set of device states (render, sampler and stage states, textures, streams, indices,
// declaration, FVF, transforms, viewport, current program).
class IDirect3DStateBlock9 : public ID3D9Unknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Copies the device's current values of the block's states into the block.
    virtual HRESULT Capture() = 0;
    // Sets the block's values on the device.
    virtual HRESULT Apply() = 0;

protected:
    ~IDirect3DStateBlock9() = default;
};
