#pragma once

#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

// Shader objects. Vertex shaders are not made by this layer (GLSL programs, IDirect3DProgram9,
// stand in for them); pixel shaders come from assembled code (D3DXShader.h) and run with the
// fixed vertex stage.
class IDirect3DVertexShader9 : public ID3D9Unknown {
protected:
    ~IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9 : public ID3D9Unknown {
public:
    // Add-references the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};
