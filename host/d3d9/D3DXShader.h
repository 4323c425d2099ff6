#pragma once

// The shader part of the helper library: code buffers, the pixel-shader assembler and constant
// tables.
//
// D3DXAssembleShader takes pixel-shader assembly (see PixelShaderAssembler.h for what is
// covered) and gives code that IDirect3DDevice9::CreatePixelShader accepts. The code is this
// layer's own form: the version token, a tag, the byte length and the GLSL fragment body, then
// the end token. Vertex-shader assembly is not taken.
//
// Threads: any thread.

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

inline constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

class ID3DXBuffer : public ID3D9Unknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};

class ID3DXInclude;

HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** buffer);

// Fails with D3DXERR_INVALIDDATA (and the reason in errors, when asked for) for a source outside
// the covered subset; defines and include handlers are not supported (D3DERR_INVALIDCALL).
HRESULT D3DXAssembleShader(const char* source, UINT sourceBytes, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);

// The constant table of shader code (the table at the head of a 3.0 shader's text, see
// ShaderCode.h). Handles are the names' own pointers, valid while the table lives.
using D3DXHANDLE = const char*;

enum D3DXREGISTER_SET { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };

struct D3DXCONSTANT_DESC {
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Bytes;
};

class ID3DXConstantTable : public ID3D9Unknown {
public:
    // Null when the table has no constant of that name; nested constants are not kept (a parent
    // gives null).
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
    // One description; count (when given) becomes 1. D3DERR_INVALIDCALL for a foreign handle.
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
    // The sampler stage of a sampler constant; -1 (as UINT) for anything else.
    virtual UINT GetSamplerIndex(D3DXHANDLE constant) = 0;

protected:
    ~ID3DXConstantTable() = default;
};

// D3DXERR_INVALIDDATA for code that is not this layer's; a shader without a table gets an empty
// one.
HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table);

namespace Host {

// The tag after the version token of assembled code.
inline constexpr DWORD kShaderCodeTag = 0x4C534C47u;
inline constexpr DWORD kShaderCodeEnd = 0x0000FFFFu;
inline constexpr DWORD kMaxShaderCodeText = 1u << 20;

}  // namespace Host
