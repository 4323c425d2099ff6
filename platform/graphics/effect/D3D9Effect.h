#pragma once

#include <memory>

#include "platform/graphics/effect/D3DXEffect.h"

namespace GX4::D3D9Effect {

// The effect pool of a resource factory, the default effect that declares the shared
// parameters, and the handles of those parameters on the default effect (null for a semantic
// it does not declare). Shared values are set through these handles on defaultEffect.
struct SharedParameters {
    SharedParameters() = default;
    ~SharedParameters();
    SharedParameters(const SharedParameters&) = delete;
    SharedParameters& operator=(const SharedParameters&) = delete;

    ID3DXEffectPool* pool = nullptr;
    ID3DXEffect* defaultEffect = nullptr;
    D3DXHANDLE world = nullptr;
    D3DXHANDLE viewProjection = nullptr;
    D3DXHANDLE worldViewProjection = nullptr;
    D3DXHANDLE textureDiffuse0 = nullptr;
    D3DXHANDLE textureDiffuse1 = nullptr;
    D3DXHANDLE textureDiffuse2 = nullptr;
    D3DXHANDLE textureDiffuse3 = nullptr;
    D3DXHANDLE colorDiffuse0 = nullptr;
    D3DXHANDLE colorDiffuse1 = nullptr;
    D3DXHANDLE colorAmbient0 = nullptr;
    D3DXHANDLE colorDiffuse3 = nullptr;
    D3DXHANDLE transformArray = nullptr;
    D3DXHANDLE texcoord0 = nullptr;
    D3DXHANDLE texcoord1 = nullptr;
    D3DXHANDLE texcoord2 = nullptr;
    D3DXHANDLE texcoord3 = nullptr;
    D3DXHANDLE width = nullptr;
    D3DXHANDLE height = nullptr;
};

// The pool, the default effect made in it from the embedded default effect and the eighteen
// lookups. A device that cannot make them leaves null members.
std::shared_ptr<SharedParameters> CreateSharedParameters(IDirect3DDevice9* device);

// One created effect. It keeps the factory's shared parameters alive, so an effect released
// after its factory never reaches a freed pool.
struct Resource {
    Resource(ID3DXEffect* adopted, std::shared_ptr<SharedParameters> parameters)
        : effect(adopted), shared(std::move(parameters))
    {
    }
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    ID3DXEffect* effect = nullptr;
    std::shared_ptr<SharedParameters> shared;
};

}  // namespace GX4::D3D9Effect
