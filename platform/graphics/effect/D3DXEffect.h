#pragma once

// The effect framework of the helper library, as the graphics layer uses it: effects made of
// techniques and passes, parameters found by name or semantic, shared parameters that live in
// an effect pool. A pass is a GLSL program of the device (IDirect3DProgram9) with the samplers
// and sampler states it names; the effect itself comes from an effect description
// (EffectDescription.h).

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/D3DXMath.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DBaseTexture9;
class IDirect3DDevice9;

// A parameter, technique or pass of an effect: a pointer to its name, kept by the effect (or the
// pool) for as long as it lives. A plain name may be passed where a handle is expected.
using D3DXHANDLE = const char*;

// Begin flags.
inline constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;
inline constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 0x2;
inline constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 0x4;

// Where the shared parameters of every effect created with it keep their values.
class ID3DXEffectPool : public ID3D9Unknown {
protected:
    ~ID3DXEffectPool() = default;
};

class ID3DXEffect : public ID3D9Unknown {
public:
    // parent must be null: parameters have no members here. Null when there is none.
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    // Semantics compare without regard to case. Null when there is none.
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;

    // Setting through a null or unknown handle fails and changes nothing. Values longer than the
    // parameter are cut; shorter ones set its first elements.
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
    // Add-referenced; null when none is set.
    virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

    // Drawing: Begin gives the number of passes of the current technique; BeginPass sets the
    // pass's program, values, textures and sampler states on the device; CommitChanges sends
    // values changed since; the device keeps what a pass set after EndPass and End.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;

    // Add-referenced.
    virtual HRESULT GetPool(ID3DXEffectPool** pool) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~ID3DXEffect() = default;
};

HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool);
// data holds an effect description of length bytes; anything else fails with
// D3DERR_INVALIDCALL and leaves the pool as it was. pool may be null (nothing shared).
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, DWORD flags,
                         ID3DXEffectPool* pool, ID3DXEffect** effect);
