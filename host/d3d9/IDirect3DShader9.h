#pragma once

#include "host/d3d9/ID3D9Unknown.h"

// Shader objects of the programmable path. The fixed path runs with both set to null; GLSL
// programs (IDirect3DProgram9) replace them in this layer.
class IDirect3DVertexShader9 : public ID3D9Unknown {
protected:
    ~IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9 : public ID3D9Unknown {
protected:
    ~IDirect3DPixelShader9() = default;
};
