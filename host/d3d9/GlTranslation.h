#pragma once

// Direct3D state values to OpenGL enumerants. Values outside Direct3D's ranges map to the
// state's default, as a driver would ignore them.

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/GlStateCache.h"

namespace Host {

unsigned GlBlendFactor(DWORD blend);
unsigned GlBlendEquation(DWORD blendOp);
unsigned GlCompareFunction(DWORD cmp);
unsigned GlStencilOperation(DWORD op);
int GlAddressMode(DWORD address);
int GlMinFilter(DWORD minFilter, DWORD mipFilter);
int GlMagFilter(DWORD magFilter);
unsigned GlPrimitiveMode(D3DPRIMITIVETYPE type);
// Vertices (or indices) that primitiveCount primitives of the type use; 0 for an unknown type.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount);

// The GL states for a set of render states.
GlStateCache::Blend BlendFromStates(const DWORD* renderStates);
GlStateCache::Depth DepthFromStates(const DWORD* renderStates, bool hasDepth);
GlStateCache::Stencil StencilFromStates(const DWORD* renderStates, bool hasStencil);
// GL_FRONT / GL_BACK to cull, 0 for none. GL's front faces are set to be Direct3D's clockwise ones.
unsigned CullFromStates(const DWORD* renderStates);
GlStateCache::Sampler SamplerFromStates(const DWORD* samplerStates);

}  // namespace Host
