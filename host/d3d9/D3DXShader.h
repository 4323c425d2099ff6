#pragma once

// The shader part of the helper library: code buffers and the pixel-shader assembler.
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

namespace Host {

// The tag after the version token of assembled code.
inline constexpr DWORD kShaderCodeTag = 0x4C534C47u;
inline constexpr DWORD kShaderCodeEnd = 0x0000FFFFu;
inline constexpr DWORD kMaxShaderCodeText = 1u << 20;

}  // namespace Host
