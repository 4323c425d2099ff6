/*
 * Builds the shader text for the built-in programs, one vertex and one pixel stage per program. A
 * Features set comes from a table program's group and flag bits, or is fixed for point sprites and
 * skinned meshes, and Build turns it into three parts. First a "//@const" line for each constant
 * range or sampler the chosen code reads. Then the same block of 0/1 #define lines for both
 * stages. Then the fixed body, whose #if branches pick the code. The register numbers in Build
 * must match the vsC and psC indices the bodies read, and vertex outputs match pixel inputs by
 * name.
 */
#include "effect/runtime/render/ShaderSource.h"

#include "effect/runtime/render/ProgramFlags.h"

namespace pfx {

namespace {

// Registers are the built-in programs' own: every program that declares a name declares it
// here. Matrices arrive transposed (one column a register), so p x M is a dot per register.
constexpr char kVertexBody[] = R"(
uniform vec4 vsC[256];
#if POINT_SPRITE
in vec4 inPosition;
#else
in vec3 inPosition;
#endif
#if VERTEX_COLOR
in vec4 inColor0;
#endif
#if LIT || NORMAL_MAP
in vec3 inNormal;
#endif
#if NORMAL_MAP || SKINNED
in vec2 inTexCoord0;
#elif TEXTURED && !POINT_SPRITE
in vec2 inTexCoord2;
#endif
#if TWO_LAYERS
in vec2 inTexCoord3;
#endif
#if NORMAL_MAP
in vec3 inTangent;
in vec3 inBinormal;
#endif
#if SKINNED
in vec3 inBlendWeight;
in vec4 inBlendIndices;
#endif
out vec4 vColor;
out vec4 vSpecular;
out vec2 vUv0;
out vec2 vUv1;
out vec4 vSoftTex;
out vec4 vClip;
out float vFogDepth;
out vec3 vView;
out vec3 vLight;

vec4 Transform(vec4 p, int r)
{
    return vec4(dot(p, vsC[r]), dot(p, vsC[r + 1]), dot(p, vsC[r + 2]), dot(p, vsC[r + 3]));
}

vec3 ToView(vec3 v)
{
    return vec3(dot(v, vsC[4].xyz), dot(v, vsC[5].xyz), dot(v, vsC[6].xyz));
}

void main()
{
    vec4 position = vec4(inPosition.xyz, 1.0);
#if LIT || NORMAL_MAP
    vec3 normal = inNormal;
#endif
#if SKINNED
    // Four weights, the fourth what the other three leave; each joint four registers from c30.
    vec4 weights = vec4(inBlendWeight, 1.0 - inBlendWeight.x - inBlendWeight.y - inBlendWeight.z);
    vec4 skinned = vec4(0.0);
    vec3 skinnedNormal = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        int j = 30 + 4 * int(inBlendIndices[i]);
        skinned += weights[i] * (position.x * vsC[j] + position.y * vsC[j + 1] + position.z * vsC[j + 2] + vsC[j + 3]);
        skinnedNormal += weights[i] * (normal.x * vsC[j].xyz + normal.y * vsC[j + 1].xyz + normal.z * vsC[j + 2].xyz);
    }
    position = vec4(skinned.xyz, 1.0);
    normal = skinnedNormal;
    vec4 p = position;
#elif NORMAL_MAP
    vec4 p = position;
#else
    vec4 p = vec4(inPosition.xyz + vsC[13].xyz, 1.0);
#endif
    gl_Position = Transform(p, 0);
#if VERTEX_COLOR
    vec4 c = vsC[8] * inColor0;
#else
    vec4 c = vsC[8];
#endif
#if LIT
    vec3 n = normalize(ToView(normal));
    float k = max(dot(vsC[15].xyz, n), 0.0);
    c.rgb = (vsC[14].rgb * k + vsC[11].rgb) * c.rgb + vsC[9].rgb;
#endif
    vColor = c * vsC[12];
    vSpecular = vec4(0.0);
#if SPECULAR
    vec3 v = vec3(dot(position, vsC[4]), dot(position, vsC[5]), dot(position, vsC[6]));
    vec3 h = normalize(-normalize(v) + vsC[15].xyz);
    float s = pow(max(dot(h, n), 0.0), vsC[10].w);
    vSpecular = vec4(vsC[14].rgb * vsC[10].rgb * s, 0.0);
#endif
    vUv0 = vec2(0.0);
    vUv1 = vec2(0.0);
#if NORMAL_MAP || SKINNED
    vUv0 = inTexCoord0 + vsC[16].xy;
#elif TEXTURED && !POINT_SPRITE
    vUv0 = inTexCoord2 + vsC[16].xy;
#endif
#if TWO_LAYERS
    vUv1 = inTexCoord3 + vsC[17].xy;
#endif
#if NORMAL_MAP
    vec3 t = normalize(ToView(inTangent));
    vec3 b = normalize(ToView(inBinormal));
    vec3 nn = normalize(ToView(normal));
    vec3 toEye = -normalize(vec3(dot(p, vsC[4]), dot(p, vsC[5]), dot(p, vsC[6])));
    vView = vec3(dot(toEye, t), dot(toEye, b), dot(toEye, nn));
    vLight = vec3(dot(vsC[15].xyz, t), dot(vsC[15].xyz, b), dot(vsC[15].xyz, nn));
#else
    vView = vec3(0.0);
    vLight = vec3(0.0);
#endif
    vSoftTex = vec4(0.0);
    vClip = vec4(gl_Position.xy / gl_Position.w, gl_Position.z, gl_Position.w);
#if SOFT && !RECONSTRUCT
    vSoftTex = Transform(p, 19);
#endif
    vFogDepth = gl_Position.w;
#if POINT_SPRITE
    D3D_POINT_SIZE(vsC[23].x * inPosition.w / gl_Position.z);
#endif
}
)";

// Fog mixes toward psC[1] by a factor clamped from psC[2].y * depth + psC[2].x, so y = -0.01, x =
// 1 at depth 50 gives 0.5, half fog colour. GROUP 1 to 4 combine the base with the second layer as
// an alpha mask, an add, a subtract or a reverse subtract. Soft particles scale alpha by the depth
// gap times psC[0].x. The scene depth comes either from a projected texture coordinate or from
// rebuilding view depth.
constexpr char kPixelBody[] = R"(
uniform vec4 psC[224];
uniform sampler2D BaseTexture;
uniform sampler2D SubTexture;
uniform sampler2D DepthTexture;
in vec4 vColor;
in vec4 vSpecular;
in vec2 vUv0;
in vec2 vUv1;
in vec4 vSoftTex;
in vec4 vClip;
in float vFogDepth;
in vec3 vView;
in vec3 vLight;
out vec4 outColor;

void main()
{
    vec4 c = vColor;
#if FOG
    float f = clamp(psC[2].y * vFogDepth + psC[2].x, 0.0, 1.0);
    c = mix(psC[1], c, f);
#endif
#if TEXTURED
    vec4 base = texture(BaseTexture, D3DPointCoord(vUv0));
#else
    vec4 base = vec4(1.0);
#endif
#if NORMAL_MAP
    vec3 n = 2.0 * texture(SubTexture, vUv0).rgb - 1.0;
    vec3 h = normalize(normalize(vView) + normalize(vLight));
    float s = pow(max(dot(h, n), 0.0), psC[0].w);
    vec4 r = vec4(base.rgb * c.rgb + psC[0].rgb * s, base.a * c.a);
#elif GROUP == 1
    vec4 r = base * c * texture(SubTexture, vUv1).a;
#elif GROUP == 2
    vec4 r = vec4(c.rgb * base.rgb + texture(SubTexture, vUv1).rgb, base.a * c.a);
#elif GROUP == 3
    vec4 r = vec4(c.rgb * base.rgb - texture(SubTexture, vUv1).rgb, base.a * c.a);
#elif GROUP == 4
    vec4 r = vec4(texture(SubTexture, vUv1).rgb - c.rgb * base.rgb, base.a * c.a);
#else
    vec4 r = base * c;
#endif
    r += vSpecular;
#if SOFT && RECONSTRUCT
    // Both depths back to view space through rows 3 and 4 of the inverse projection (c5, c6).
    vec2 screen = vec2(0.5 * vClip.x + 0.5, 0.5 - 0.5 * vClip.y);
    vec4 scene = vec4(vClip.xy, texture(DepthTexture, screen).r, 1.0);
    vec4 fragment = vec4(vClip.xy, vClip.z / vClip.w, 1.0);
    float sceneDepth = dot(scene, psC[5]) / dot(scene, psC[6]);
    float fragmentDepth = dot(fragment, psC[5]) / dot(fragment, psC[6]);
    r.a *= clamp(abs(sceneDepth - fragmentDepth) * psC[0].x, 0.0, 1.0);
#elif SOFT
    float d = texture(DepthTexture, vSoftTex.xy).r;
    r.a *= clamp(abs(d - vClip.z) * psC[0].x, 0.0, 1.0);
#endif
    outColor = r;
}
)";

// One switch per #define in the bodies. Any group other than 1 to 4 takes the pixel body's plain
// base times colour branch.
struct Features {
    int group = 0;
    bool vertexColor = false;
    bool specular = false;
    bool lit = false;
    bool soft = false;
    bool textured = false;
    bool reconstruct = false;
    bool fog = false;
    bool twoLayers = false;
    bool normalMap = false;
    bool pointSprite = false;
    bool skinned = false;
};

// Appends one constant-table line. Line(vs, "DiffuseColor", "c", 8, 1) gives "//@const
// DiffuseColor c 8 1". Set "c" names registers and "s" names samplers. The leading // keeps each
// line a comment to the shader compiler.
void Line(std::string& text, const char* name, const char* set, int first, int count)
{
    text += "//@const ";
    text += name;
    text += ' ';
    text += set;
    text += ' ' + std::to_string(first) + ' ' + std::to_string(count) + '\n';
}

// Each bool promotes to int, so every flag becomes 0 or 1 and #if can test it directly. The one
// text goes to both stages, so they always agree on which features are on.
std::string Defines(const Features& f)
{
    std::string text;
    auto define = [&text](const char* name, int value) {
        text += "#define ";
        text += name;
        text += ' ' + std::to_string(value) + '\n';
    };
    define("GROUP", f.group);
    define("VERTEX_COLOR", f.vertexColor);
    define("SPECULAR", f.specular);
    define("LIT", f.lit);
    define("SOFT", f.soft);
    define("TEXTURED", f.textured);
    define("RECONSTRUCT", f.reconstruct);
    define("FOG", f.fog);
    define("TWO_LAYERS", f.twoLayers);
    define("NORMAL_MAP", f.normalMap);
    define("POINT_SPRITE", f.pointSprite);
    define("SKINNED", f.skinned);
    return text;
}

// Each condition mirrors the #if guards of the registers it names. For example, c4 to c6 are read
// by ToView and the view-space position whenever lighting, specular or a normal map is on.
// JointMatrices spans 128 registers from c30, four per joint, matching the body's 30 + 4 * index.
ShaderSource Build(const Features& f)
{
    ShaderSource source;
    std::string& vs = source.vertex;
    Line(vs, "WorldViewProjMatrix", "c", 0, 4);
    if (f.lit || f.specular || f.normalMap) {
        Line(vs, "WorldViewMatrix", "c", 4, 3);
    }
    if (f.soft && !f.reconstruct) {
        Line(vs, "WorldViewProjTexMatrix", "c", 19, 4);
    }
    if (f.skinned) {
        Line(vs, "JointMatrices", "c", 30, 128);
    }
    Line(vs, "DiffuseColor", "c", 8, 1);
    if (f.specular) {
        Line(vs, "SpecularColorAndPow", "c", 10, 1);
    }
    Line(vs, "ColorScale", "c", 12, 1);
    // Only the branch that reads vsC[13] adds the offset: neither normal map nor skinned.
    if (!f.normalMap && !f.skinned) {
        Line(vs, "OffsetPosition", "c", 13, 1);
    }
    if (f.lit) {
        Line(vs, "AmbientLightColor", "c", 11, 1);
    }
    if (f.lit || f.specular) {
        Line(vs, "LightColor", "c", 14, 1);
    }
    if (f.lit || f.specular || f.normalMap) {
        Line(vs, "LightDir", "c", 15, 1);
    }
    if (f.lit) {
        Line(vs, "EmissionColor", "c", 9, 1);
    }
    if (f.textured && !f.pointSprite) {
        Line(vs, "Texture0Scroll", "c", 16, 1);
    }
    if (f.twoLayers) {
        Line(vs, "Texture1Scroll", "c", 17, 1);
    }
    if (f.pointSprite) {
        Line(vs, "PointSpriteScale", "c", 23, 1);
    }
    std::string& ps = source.pixel;
    // Pixel register c0 serves either the normal map's specular or the soft threshold, and the
    // normal map wins. TableProgramSource clears soft whenever the normal map is on, so the two
    // never meet there.
    if (f.normalMap) {
        Line(ps, "SpecularColorAndPow", "c", 0, 1);
    } else if (f.soft) {
        Line(ps, "SoftThreshold", "c", 0, 1);
    }
    if (f.fog) {
        Line(ps, "FogColor", "c", 1, 1);
        Line(ps, "FogArea", "c", 2, 1);
    }
    if (f.soft && f.reconstruct) {
        Line(ps, "InverseProjMatrix", "c", 3, 4);
    }
    if (f.textured) {
        Line(ps, "BaseTexture", "s", 0, 1);
    }
    // The second layer for groups 1 to 4, or the normal texture for a normal-map program, on
    // sampler 1.
    if ((f.group >= 1 && f.group <= 4) || f.normalMap) {
        Line(ps, "SubTexture", "s", 1, 1);
    }
    if (f.soft) {
        Line(ps, "DepthTexture", "s", 2, 1);
    }
    // The constant table comes first, then the defines, then the body. Both stages get identical
    // defines.
    const std::string defines = Defines(f);
    vs += defines;
    vs += kVertexBody;
    ps += defines;
    ps += kPixelBody;
    return source;
}

}  // namespace

// Normal-map programs drop lit, specular, soft and fog, and use pixel group 0. Reconstruction is
// only set together with soft. Two texture layers follow the raw group being 1 to 4, so an
// out-of-range group gets neither the layers nor a second-layer combine.
ShaderSource TableProgramSource(int group, int flags)
{
    Features f;
    f.normalMap = IsNormalMapProgram(group, flags);
    // Group 5 without the normal map is group 0 on the two-layer layout.
    f.group = f.normalMap || group == kNormalMapGroup ? 0 : group;
    f.vertexColor = (flags & kFlagVertexColor) != 0;
    f.lit = (flags & kFlagLit) != 0 && !f.normalMap;
    f.specular = (flags & kFlagSpecular) != 0 && !f.normalMap;
    f.textured = (flags & kFlagTextured) != 0;
    f.soft = (flags & kFlagSoft) != 0 && !f.normalMap;
    f.reconstruct = f.soft && (flags & kFlagDepthReconstruction) != 0;
    f.fog = (flags & kFlagFog) != 0 && !f.normalMap;
    f.twoLayers = group >= 1 && group <= 4;
    return Build(f);
}

// Always vertex-coloured and unlit. The vertex body sets the point size from vsC[23].x times the
// position's w, divided by clip z.
ShaderSource PointSpriteProgramSource(bool textured)
{
    Features f;
    f.pointSprite = true;
    f.vertexColor = true;
    f.textured = textured;
    return Build(f);
}

// Always vertex-coloured, lit and specular. Build then declares the joint registers and leaves out
// OffsetPosition.
ShaderSource SkinnedProgramSource(bool textured)
{
    Features f;
    f.skinned = true;
    f.vertexColor = true;
    f.lit = true;
    f.specular = true;
    f.textured = textured;
    return Build(f);
}

}  // namespace pfx
