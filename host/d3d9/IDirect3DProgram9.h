#pragma once

// A GLSL program that draws in place of the fixed path while it is the device's current program
// (IDirect3DDevice9::SetProgram). Effects own one program per pass and set its values; the
// device binds it, uploads the values and binds the samplers at each draw.
//
// Sources are GLSL 3.30 core bodies without a #version line. Vertex inputs are found by name,
// one per declaration usage: inPosition, inBlendWeight, inBlendIndices, inNormal, inColor0,
// inColor1, inPointSize, inTangent, inBinormal, inTexCoord0 .. inTexCoord7 (inPosition of a
// pre-transformed vertex is x, y, z, rhw). The vertex program writes gl_Position in Direct3D's
// clip space (z 0..1, y up); the device adds the half-pixel shift of Direct3D's pixel centres.
// Fragment output is `out vec4 outColor` (and outColor1.. for more render targets); the alpha
// test of the render states applies to outColor. Names starting with d3d are the layer's own.

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

class IDirect3DProgram9 : public ID3D9Unknown {
public:
    // A handle of a uniform by its GLSL name (for an array, its base name); the same name gives
    // the same handle. A name the linked program lacks is accepted and ignored at draws.
    virtual UINT GetUniformHandle(const char* name) = 0;
    // Values are taken in the uniform's own layout: floats for float, vecN and matN, ints for
    // int and samplers (the sampler stage). A matrix is sixteen floats as Direct3D stores it, row
    // by row; GLSL reads them column by column, so `matrix * vector` in GLSL is Direct3D's
    // `vector * matrix`. count is the number of scalars; a short array sets its first elements.
    virtual HRESULT SetFloats(UINT handle, const float* values, UINT count) = 0;
    virtual HRESULT SetInts(UINT handle, const INT* values, UINT count) = 0;
    // Read-back of the last values set (for tests); false when nothing was set.
    virtual bool GetFloats(UINT handle, float* values, UINT count) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DProgram9() = default;
};
