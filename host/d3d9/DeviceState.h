#pragma once

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/IDirect3DBaseTexture9.h"
#include "host/d3d9/IDirect3DIndexBuffer9.h"
#include "host/d3d9/IDirect3DProgram9.h"
#include "host/d3d9/IDirect3DShader9.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "host/d3d9/IDirect3DVertexDeclaration9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

// The slot of a sampler number (0..15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0..3); -1 for any
// other number.
int SamplerSlot(DWORD sampler);

// Everything a state block captures: the device's settable states with Direct3D's defaults.
struct DeviceState {
    DWORD renderStates[kD3DRenderStateCount] = {};
    DWORD samplerStates[kD3DSamplerSlotCount][kD3DSamplerStateCount] = {};
    DWORD stageStates[kD3DTextureStageCount][kD3DTextureStageStateCount] = {};
    ComRef<IDirect3DBaseTexture9> textures[kD3DSamplerSlotCount];
    ComRef<IDirect3DVertexBuffer9> streams[kD3DStreamCount];
    UINT streamOffsets[kD3DStreamCount] = {};
    UINT streamStrides[kD3DStreamCount] = {};
    ComRef<IDirect3DIndexBuffer9> indices;
    ComRef<IDirect3DVertexDeclaration9> declaration;
    DWORD fvf = 0;
    ComRef<IDirect3DProgram9> program;
    ComRef<IDirect3DPixelShader9> pixelShader;
    ComRef<IDirect3DVertexShader9> vertexShader;
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    D3DVIEWPORT9 viewport{};

    // The values a new or reset device starts with; the z-buffer is on when the device has an
    // automatic depth-stencil surface.
    void SetDefaults(bool autoDepthStencil, UINT width, UINT height);
    // Drops every reference (textures, buffers, declaration, program, pixel shader).
    void ReleaseObjects();
};

}  // namespace Host
