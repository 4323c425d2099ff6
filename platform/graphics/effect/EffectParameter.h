#pragma once

#include <vector>

#include "host/d3d9/IDirect3DBaseTexture9.h"
#include "host/d3d9/RefCounted.h"
#include "platform/graphics/effect/EffectDescription.h"

namespace GX4::D3D9Effect {

// The value of one parameter: floats for numbers, vectors and matrices (zero at first), a
// texture for a texture. Shared parameters have one value per pool.
struct EffectParameter {
    explicit EffectParameter(ParameterDescription declared)
        : description(std::move(declared)), values(description.FloatCount(), 0.0f)
    {
    }

    ParameterDescription description;
    std::vector<float> values;
    Host::ComRef<IDirect3DBaseTexture9> texture;
};

}  // namespace GX4::D3D9Effect
