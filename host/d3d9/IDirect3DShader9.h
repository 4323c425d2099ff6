#pragma once

#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

// Shader objects, made from the layer's own code (ShaderCode.h): pixel shaders up to 2.0 from
// assembled code (D3DXShader.h), run with the fixed vertex stage; 3.0 vertex and pixel shaders
// from GLSL bodies with their constant tables, drawn as a pair.
class IDirect3DVertexShader9 : public ID3D9Unknown {
public:
    // Add-references the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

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
