#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DProgram9.h"
#include "host/d3d9/RefCounted.h"
#include "platform/graphics/effect/D3DXEffect.h"
#include "platform/graphics/effect/EffectDescription.h"
#include "platform/graphics/effect/EffectParameter.h"

namespace GX4::D3D9Effect {

class EffectPool;

// An effect made from an effect description: its own and its shared parameters, and one
// device program per pass. Its parameters never change after Create. Rendering thread only.
class Effect final : public Host::RefCounted<ID3DXEffect> {
public:
    // Null when a shared parameter clashes with the pool's or a pass program cannot be made.
    static Effect* Create(IDirect3DDevice9* device, const EffectDescription& description, EffectPool* pool);

    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override;
    D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override;
    D3DXHANDLE GetTechniqueByName(const char* name) override;
    D3DXHANDLE GetTechnique(UINT index) override;
    D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override;
    HRESULT SetTechnique(D3DXHANDLE technique) override;
    D3DXHANDLE GetCurrentTechnique() override;

    HRESULT SetFloat(D3DXHANDLE parameter, float value) override;
    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override;
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override;
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override;
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override;
    HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) override;
    HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) override;
    HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
    HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) override;

    HRESULT Begin(UINT* passes, DWORD flags) override;
    HRESULT BeginPass(UINT pass) override;
    HRESULT CommitChanges() override;
    HRESULT EndPass() override;
    HRESULT End() override;

    HRESULT GetPool(ID3DXEffectPool** pool) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

private:
    struct Sampler {
        SamplerDescription description;
        std::shared_ptr<EffectParameter> texture;
    };
    struct UniformBinding {
        UINT handle = 0;
        std::shared_ptr<EffectParameter> parameter;
    };
    struct Pass {
        std::string name;
        Host::ComRef<IDirect3DProgram9> program;
        std::vector<UniformBinding> uniforms;
        std::vector<const Sampler*> samplers;
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };

    Effect() = default;
    ~Effect() override = default;

    EffectParameter* Find(D3DXHANDLE parameter);
    Technique* FindTechnique(D3DXHANDLE technique);
    HRESULT StoreFloats(D3DXHANDLE parameter, const float* values, UINT count);
    // The values, textures and sampler states of the pass, onto the device.
    void Apply(const Pass& pass);

    // A semantic as it was asked for (exact bytes) and the parameter it found, null included.
    struct SemanticAnswer {
        std::string semantic;
        D3DXHANDLE parameter;
    };

    D3DXHANDLE LookUpSemantic(const char* semantic) const;

    Host::ComRef<IDirect3DDevice9> device_;
    Host::ComRef<ID3DXEffectPool> pool_;
    std::vector<std::shared_ptr<EffectParameter>> parameters_;
    // The handle of each parameter, in the order of parameters_: handles are compared by address
    // on every Set, and a flat list keeps that scan in one or two cache lines.
    std::vector<D3DXHANDLE> handles_;
    // Drawing asks for the same few semantics on every draw; a case-blind scan of every
    // parameter each time was a visible part of drawing a sprite.
    std::vector<SemanticAnswer> semanticAnswers_;
    std::vector<Sampler> samplers_;
    std::vector<Technique> techniques_;
    Technique* current_ = nullptr;
    bool begun_ = false;
    const Pass* activePass_ = nullptr;
};

}  // namespace GX4::D3D9Effect
