#pragma once

// The project's effect description: a small text header naming parameters, samplers,
// techniques and passes, followed by the GLSL sources of the passes.
//
//   vireo effect 1
//   parameter float4x4 mW : World shared
//   parameter float4x4[40] mTransform : TransformArray shared
//   parameter texture texDiffuse0 : TextureDiffuse0 shared
//   sampler SamplerDiffuse0 0 texDiffuse0 AddressU=WRAP AddressV=WRAP
//   technique Tec
//   pass General GeneralVertex GeneralFragment SamplerDiffuse0
//   source GeneralVertex
//   ...GLSL...
//   end
//
// Types: float, float2, float3, float4, float4x4 (with an optional [count] of 1 to 256) and
// texture. A sampler names its stage (0 to 15), its texture parameter and sampler states
// (MagFilter, MinFilter, MipFilter = NONE, POINT, LINEAR; AddressU, AddressV = WRAP, MIRROR,
// CLAMP, BORDER). A pass names its vertex and fragment sources and the samplers it reads. The
// uniforms of the sources carry the parameter and sampler names.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/d3d9/D3D9Types.h"

namespace GX4::D3D9Effect {

enum class ParameterType { Float, Float2, Float3, Float4, Float4x4, Texture };

struct ParameterDescription {
    std::string name;
    std::string semantic;
    ParameterType type = ParameterType::Float;
    UINT elements = 0;  // array length; 0 for a single value
    bool shared = false;

    // Floats the value holds (0 for a texture).
    UINT FloatCount() const;
};

struct SamplerDescription {
    std::string name;
    UINT stage = 0;
    std::string texture;
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
};

struct PassDescription {
    std::string name;
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<std::string> samplers;
};

struct TechniqueDescription {
    std::string name;
    std::vector<PassDescription> passes;
};

struct EffectDescription {
    std::vector<ParameterDescription> parameters;
    std::vector<SamplerDescription> samplers;
    std::vector<TechniqueDescription> techniques;
};

// nullopt when the bytes are not a complete, consistent effect description.
std::optional<EffectDescription> ParseEffectDescription(const void* data, std::size_t length);

}  // namespace GX4::D3D9Effect
