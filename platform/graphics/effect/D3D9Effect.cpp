/*
 * Builds a resource factory's shared effect state: an effect pool, the default effect made in that
 * pool from embedded data, and handles to its shared parameters looked up by semantic. The
 * destructors here release the COM references these structures hold.
 */
#include "platform/graphics/effect/D3D9Effect.h"

#include "platform/graphics/effect/EmbeddedEffects.h"

namespace GX4::D3D9Effect {

SharedParameters::~SharedParameters()
{
    // The default effect was made in the pool, and it is released before the pool itself.
    if (defaultEffect) {
        defaultEffect->Release();
    }
    if (pool) {
        pool->Release();
    }
}

std::shared_ptr<SharedParameters> CreateSharedParameters(IDirect3DDevice9* device)
{
    auto shared = std::make_shared<SharedParameters>();
    D3DXCreateEffectPool(&shared->pool);
    const EmbeddedEffect data = DefaultEffectData();
    // Because the effect is created inside the pool, any parameter it declares as shared is shared
    // with every other effect made in the same pool.
    D3DXCreateEffect(device, data.bytes, data.length, 0, shared->pool, &shared->defaultEffect);
    ID3DXEffect* effect = shared->defaultEffect;
    // Without a default effect there is nothing to look up, so every handle stays null.
    if (!effect) {
        return shared;
    }
    // A null parent searches the top-level parameters, and a semantic the effect does not declare
    // gives a null handle.
    shared->world = effect->GetParameterBySemantic(nullptr, "World");
    shared->viewProjection = effect->GetParameterBySemantic(nullptr, "ViewProjection");
    shared->worldViewProjection = effect->GetParameterBySemantic(nullptr, "WorldViewProjection");
    shared->textureDiffuse0 = effect->GetParameterBySemantic(nullptr, "TextureDiffuse0");
    shared->textureDiffuse1 = effect->GetParameterBySemantic(nullptr, "TextureDiffuse1");
    shared->textureDiffuse2 = effect->GetParameterBySemantic(nullptr, "TextureDiffuse2");
    shared->textureDiffuse3 = effect->GetParameterBySemantic(nullptr, "TextureDiffuse3");
    shared->colorDiffuse0 = effect->GetParameterBySemantic(nullptr, "ColorDiffuse0");
    shared->colorDiffuse1 = effect->GetParameterBySemantic(nullptr, "ColorDiffuse1");
    shared->colorAmbient0 = effect->GetParameterBySemantic(nullptr, "ColorAmbient0");
    shared->colorDiffuse3 = effect->GetParameterBySemantic(nullptr, "ColorDiffuse3");
    shared->texcoord0 = effect->GetParameterBySemantic(nullptr, "Texcoord0");
    shared->texcoord1 = effect->GetParameterBySemantic(nullptr, "Texcoord1");
    shared->texcoord2 = effect->GetParameterBySemantic(nullptr, "Texcoord2");
    shared->texcoord3 = effect->GetParameterBySemantic(nullptr, "Texcoord3");
    shared->width = effect->GetParameterBySemantic(nullptr, "Width");
    shared->height = effect->GetParameterBySemantic(nullptr, "Height");
    shared->transformArray = effect->GetParameterBySemantic(nullptr, "TransformArray");
    return shared;
}

Resource::~Resource()
{
    // This runs before the shared member is destroyed, so the pool is still alive when the effect
    // is released.
    if (effect) {
        effect->Release();
    }
}

}  // namespace GX4::D3D9Effect
