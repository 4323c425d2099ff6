#pragma once

// Everything of the Direct3D 9 stand-in in one include.
//
// How the layer is built, for those who extend it:
// - The interfaces (I*.h) are Direct3D-shaped and reference counted (ID3D9Unknown); the values
//   in D3D9Types.h are Direct3D's own.
// - Each interface has one implementation, named after it without the "IDirect3D" prefix
//   (Device9, Texture9, Surface9, ...). The front keeps Direct3D's objects, states and failure
//   results and keeps CPU copies of resource contents, so any thread may create and lock.
// - GlRenderer (with GlStateCache and GlTranslation) is the only place that draws: it runs on
//   the rendering thread, the thread that draws and presents a frame, and takes the OpenGL
//   context there; resources upload their CPU copies when a draw first needs them. Consecutive
//   draws in one GL state go to the driver as one GL draw (DrawBatch): any GL call that changes
//   what a held draw reads, or reads what it drew, issues the held draws first.
// - Programmable drawing goes through IDirect3DProgram9 (GLSL) or a pair of 3.0 vertex and pixel
//   shaders (ShaderCode.h: GLSL bodies with constant tables, linked per pair at its first draw,
//   constants in the device's register files); the fixed path is a set of generated programs
//   (FixedProgram). A new kind of resource adds an interface, its class and a
//   PrepareGl that the renderer calls; a new state adds its translation in GlTranslation.
// - D3D9TestHooks.h offers capabilities, forced loss and failing creation to tests;
//   Screenshot.h reads pixels back and writes PNG files.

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
#include "host/d3d9/IDirect3DVolumeTexture9.h"
