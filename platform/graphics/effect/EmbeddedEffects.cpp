/*
 * Builds the texts of the effects built into the program by joining fixed pieces of the effect
 * description format: the signature line, the shared parameter block, optional drawing parameters,
 * a sampler block, a technique with its passes and GLSL sources, and the general vertex source.
 * Each joined text is a function-local static made on the first call, so the pointer and length
 * handed out stay valid for the rest of the program. The mesh and sprite techniques both name
 * GeneralVertex, so it is appended to both texts after their technique pieces.
 */
#include "platform/graphics/effect/EmbeddedEffects.h"

#include <string>

namespace GX4::D3D9Effect {

namespace {

// Starts every joined text; its trailing newline separates it from the first declaration that
// follows.
constexpr char kSignature[] = "vireo effect 1\n";

// Every embedded effect declares these, so that their values live in the pool.
constexpr char kSharedParameters[] = R"(
parameter float4x4 mW : World shared
parameter float4x4 mVP : ViewProjection shared
parameter float4x4 mWVP : WorldViewProjection shared
parameter texture texDiffuse0 : TextureDiffuse0 shared
parameter texture texDiffuse1 : TextureDiffuse1 shared
parameter texture texDiffuse2 : TextureDiffuse2 shared
parameter texture texDiffuse3 : TextureDiffuse3 shared
parameter texture texAmbient0 : TextureAmbient0 shared
parameter texture texEmissive0 : TextureEmissive0 shared
parameter texture texSpecular0 : TextureSpecular0 shared
parameter float4 colorDiffuse0 : ColorDiffuse0 shared
parameter float4 colorDiffuse1 : ColorDiffuse1 shared
parameter float4 colorAmbient0 : ColorAmbient0 shared
parameter float4 colorEmissive0 : ColorEmissive0 shared
parameter float4 colorSpecular0 : ColorSpecular0 shared
parameter float4x4[40] mTransform : TransformArray shared
parameter float2 texcoord0 : Texcoord0 shared
parameter float2 texcoord1 : Texcoord1 shared
parameter float width : Width shared
parameter float height : Height shared
)";

// The mesh and the 2D effect add these.
constexpr char kDrawingParameters[] = R"(
parameter float4 colorDiffuse2 : ColorDiffuse2 shared
parameter float4 colorDiffuse3 : ColorDiffuse3 shared
parameter float4 colorAmbient1 : ColorAmbient1 shared
parameter float4 vBlend
)";

// Samplers without address states, joined only into the default effect; the Point variant reads
// the same texture on stage 0 with point filtering.
constexpr char kDefaultSamplers[] = R"(
sampler SamplerDiffuse0 0 texDiffuse0
sampler SamplerDiffuse1 1 texDiffuse1
sampler SamplerDiffuse0Point 0 texDiffuse0 MagFilter=POINT MinFilter=POINT MipFilter=POINT
)";

// The same three samplers with AddressU and AddressV set to WRAP, for the mesh and sprite effects;
// SamplerDiffuse0 and SamplerDiffuse0Point both use stage 0 and texDiffuse0.
constexpr char kWrappingSamplers[] = R"(
sampler SamplerDiffuse0 0 texDiffuse0 AddressU=WRAP AddressV=WRAP
sampler SamplerDiffuse1 1 texDiffuse1 AddressU=WRAP AddressV=WRAP
sampler SamplerDiffuse0Point 0 texDiffuse0 MagFilter=POINT MinFilter=POINT MipFilter=POINT AddressU=WRAP AddressV=WRAP
)";

// No pass lines follow, so the default effect has a technique but nothing to draw with.
constexpr char kDefaultTechnique[] = R"(
technique TecDummy
)";

// Matrices are Direct3D's row-major ones read column by column, so `M * v` is mul(v, M).
constexpr char kGeneralVertex[] = R"(
source GeneralVertex
in vec4 inPosition;
in vec2 inTexCoord0;
uniform mat4 mW;
uniform mat4 mVP;
out vec2 texCoord0;
void main()
{
    gl_Position = mVP * (mW * vec4(inPosition.xyz, 1.0));
    texCoord0 = inTexCoord0;
}
end
)";

constexpr char kMeshTechnique[] = R"(
technique TecMesh
pass GeneralTex0 GeneralVertex DiffuseColor
pass GeneralTex1 GeneralVertex DiffuseTexture SamplerDiffuse0
pass SkinTex0 SkinVertex DiffuseColor
pass SkinTex1 SkinVertex DiffuseTexture SamplerDiffuse0


source SkinVertex
in vec4 inPosition;
in vec2 inTexCoord0;
in vec4 inBlendWeight;
in vec4 inBlendIndices;
uniform mat4 mTransform[40];
uniform mat4 mVP;
out vec2 texCoord0;
void main()
{
    // Indices beyond the palette read its ends instead of undefined memory.
    ivec4 bone = clamp(ivec4(inBlendIndices + 0.5), 0, 39);
    float w0 = inBlendWeight.x;
    float w1 = inBlendWeight.y;
    float w2 = inBlendWeight.z;
    float w3 = 1.0 - w0 - w1 - w2;
    mat4 blended = mTransform[bone.x] * w0 + mTransform[bone.y] * w1 + mTransform[bone.z] * w2 +
                   mTransform[bone.w] * w3;
    gl_Position = mVP * (blended * vec4(inPosition.xyz, 1.0));
    texCoord0 = inTexCoord0;
}
end

source DiffuseColor
uniform vec4 colorDiffuse0;
out vec4 outColor;
void main()
{
    outColor = colorDiffuse0;
}
end

source DiffuseTexture
uniform sampler2D SamplerDiffuse0;
uniform vec4 colorDiffuse0;
in vec2 texCoord0;
out vec4 outColor;
void main()
{
    outColor = texture(SamplerDiffuse0, texCoord0) * colorDiffuse0;
}
end
)";

// Three 2D passes. MaskVertex divides a pixel position plus two offsets by the target size, e.g. x
// 100 with offsets 20 and 0 on a width of 480 gives 0.25. Where the sprite's green and blue sum to
// 0, MaskFragment scales the mask colour by the sprite's red and colorAmbient0. Monocro reduces
// the General colour to one grey value and keeps its alpha.
constexpr char kSpriteTechnique[] = R"(
technique Tec
pass General GeneralVertex GeneralFragment SamplerDiffuse0
pass MaskGlobal MaskVertex MaskFragment SamplerDiffuse0Point SamplerDiffuse1
pass Monocro GeneralVertex MonocroFragment SamplerDiffuse0


source GeneralFragment
uniform sampler2D SamplerDiffuse0;
uniform vec4 colorDiffuse0;
uniform vec4 colorDiffuse1;
in vec2 texCoord0;
out vec4 outColor;
void main()
{
    outColor = texture(SamplerDiffuse0, texCoord0) * colorDiffuse0 * colorDiffuse1;
}
end

source MaskVertex
in vec4 inPosition;
in vec2 inTexCoord0;
uniform mat4 mW;
uniform vec2 texcoord0;
uniform vec2 texcoord1;
uniform float width;
uniform float height;
out vec2 texCoord0;
out vec2 texCoord1;
void main()
{
    // mW carries the whole transform here.
    gl_Position = mW * vec4(inPosition.xyz, 1.0);
    texCoord0 = inTexCoord0;
    texCoord1 = vec2((inPosition.x + texcoord0.x + texcoord1.x) / width,
                     (inPosition.y + texcoord0.y + texcoord1.y) / height);
}
end

source MaskFragment
uniform sampler2D SamplerDiffuse0Point;
uniform sampler2D SamplerDiffuse1;
uniform vec4 colorAmbient0;
in vec2 texCoord0;
in vec2 texCoord1;
out vec4 outColor;
void main()
{
    vec4 sprite = texture(SamplerDiffuse0Point, texCoord0);
    vec4 mask = texture(SamplerDiffuse1, texCoord1);
    vec3 rgb = sprite.g + sprite.b == 0.0 ? mask.rgb * sprite.r * colorAmbient0.rgb : sprite.rgb;
    outColor = vec4(rgb, sprite.a);
}
end

source MonocroFragment
uniform sampler2D SamplerDiffuse0;
uniform vec4 colorDiffuse0;
uniform vec4 colorDiffuse1;
in vec2 texCoord0;
out vec4 outColor;
void main()
{
    vec4 color = texture(SamplerDiffuse0, texCoord0) * colorDiffuse0 * colorDiffuse1;
    float grey = dot(vec3(0.298912, 0.586611, 0.114478), color.rgb);
    outColor = vec4(grey, grey, grey, color.a);
}
end
)";

// Points into the string's own buffer without copying, so the string must outlive the result;
// every caller passes a static.
EmbeddedEffect Embedded(const std::string& text)
{
    return EmbeddedEffect{text.data(), static_cast<std::uint32_t>(text.size())};
}

}  // namespace

EmbeddedEffect DefaultEffectData()
{
    // Built once on the first call; the static keeps alive the bytes that Embedded points at.
    static const std::string text = std::string(kSignature) + kSharedParameters + kDefaultSamplers + kDefaultTechnique;
    return Embedded(text);
}

EmbeddedEffect MeshEffectData()
{
    // Adds the drawing parameters and wrapping samplers, then appends GeneralVertex, which the
    // GeneralTex passes name.
    static const std::string text =
        std::string(kSignature) + kSharedParameters + kDrawingParameters + kWrappingSamplers + kMeshTechnique +
        kGeneralVertex;
    return Embedded(text);
}

EmbeddedEffect SpriteEffectData()
{
    // The same pieces as the mesh text but with the sprite technique, whose General and Monocro
    // passes name GeneralVertex.
    static const std::string text =
        std::string(kSignature) + kSharedParameters + kDrawingParameters + kWrappingSamplers + kSpriteTechnique +
        kGeneralVertex;
    return Embedded(text);
}

}  // namespace GX4::D3D9Effect
