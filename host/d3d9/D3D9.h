#pragma once

// Everything of the Direct3D 9 stand-in in one include.

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/IDirect3D9.h"
#include "host/d3d9/IDirect3DBaseTexture9.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DIndexBuffer9.h"
#include "host/d3d9/IDirect3DProgram9.h"
#include "host/d3d9/IDirect3DShader9.h"
#include "host/d3d9/IDirect3DStateBlock9.h"
#include "host/d3d9/IDirect3DSurface9.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "host/d3d9/IDirect3DVertexDeclaration9.h"
