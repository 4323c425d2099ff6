#pragma once

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

class IDirect3DVertexDeclaration9 : public ID3D9Unknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // With elements null, writes the element count (terminator included) to count.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};
