/*
 * Builds the GLSL source of the fixed-function programs by putting #define lines taken from
 * FixedSettings in front of constant bodies. The preprocessor then compiles each combination of
 * settings into its own program and drops the branches it does not take. The vertex program is the
 * defines, then FixedPosition, then a main that passes on colour 0 and texture coordinate 0.
 * FixedPositionFunction gives FixedPosition alone for other vertex programs. The fragment body
 * evaluates texture stage 0. operator< gives the settings a strict order, so they can key ordered
 * containers.
 */
#include "host/d3d9/FixedProgram.h"

#include <tuple>

namespace Host {

namespace {

// fixedViewport holds x, y, width and height in x, y, z, w, and an rhw of 0 is taken as 1. For
// example, with an 800 x 600 viewport at (0, 0), a vertex at x = 400, y = 150 maps to ndc (0,
// 0.5). Multiplying by w = 1/rhw means GL's division by w returns those coordinates while keeping
// the perspective weight.
const char kPositionBody[] = R"(
in vec4 inPosition;
uniform vec4 fixedViewport;
uniform mat4 fixedTransform;

vec4 FixedPosition()
{
#if FIXED_PRETRANSFORMED
    // Pixel coordinates of the render target; rhw gives the perspective weight.
    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
    vec2 ndc = vec2((inPosition.x - fixedViewport.x) / fixedViewport.z * 2.0 - 1.0,
                    1.0 - (inPosition.y - fixedViewport.y) / fixedViewport.w * 2.0);
    return vec4(ndc * w, inPosition.z * w, w);
#else
    return fixedTransform * inPosition;
#endif
}
)";

// Only colour 0 and the x, y of texture coordinate 0 reach the fragment stage.
const char kVertexBody[] = R"(
in vec4 inColor0;
in vec4 inTexCoord0;
out vec4 vertexColor;
out vec2 vertexTexCoord;

void main()
{
    gl_Position = FixedPosition();
    vertexColor = inColor0;
    vertexTexCoord = inTexCoord0.xy;
}
)";

// Stage 0 with Direct3D's arguments (diffuse, current, texture, texture factor; complement and
// alpha replicate). A missing texture reads white and lets the vertex alpha pass, so untextured
// primitives show their vertex colour.
const char kFragmentBody[] = R"(
uniform sampler2D fixedTexture;
uniform vec4 fixedTextureFactor;
in vec4 vertexColor;
in vec2 vertexTexCoord;
out vec4 outColor;

vec4 Argument(int argument, vec4 texel)
{
    int source = argument & 15;
    vec4 value = vertexColor;
    if (source == 2) {
        value = texel;
    } else if (source == 3) {
        value = fixedTextureFactor;
    }
    if ((argument & 16) != 0) {
        value = vec4(1.0) - value;
    }
    if ((argument & 32) != 0) {
        value = vec4(value.a);
    }
    return value;
}

vec4 Combine(int op, int argument1, int argument2, vec4 texel)
{
    vec4 a = Argument(argument1, texel);
    vec4 b = Argument(argument2, texel);
    switch (op) {
    case 2: return a;
    case 3: return b;
    case 4: return a * b;
    case 5: return clamp(a * b * 2.0, 0.0, 1.0);
    case 6: return clamp(a * b * 4.0, 0.0, 1.0);
    case 7: return clamp(a + b, 0.0, 1.0);
    case 8: return clamp(a + b - 0.5, 0.0, 1.0);
    case 9: return clamp((a + b - 0.5) * 2.0, 0.0, 1.0);
    case 10: return clamp(a - b, 0.0, 1.0);
    case 11: return clamp(a + b - a * b, 0.0, 1.0);
    case 12: return mix(b, a, vertexColor.a);
    case 13: return mix(b, a, texel.a);
    case 14: return mix(b, a, fixedTextureFactor.a);
    case 16: return mix(b, a, vertexColor.a);
    default: return vertexColor;
    }
}

void main()
{
#if FIXED_TEXTURED
    vec4 texel = texture(fixedTexture, vertexTexCoord);
#else
    vec4 texel = vec4(1.0);
#endif
#if FIXED_COLOR_OP == 1
    outColor = vertexColor;
#else
    vec3 rgb = Combine(FIXED_COLOR_OP, FIXED_COLOR_ARG1, FIXED_COLOR_ARG2, texel).rgb;
#if FIXED_ALPHA_OP == 1 || !FIXED_TEXTURED
    float alpha = vertexColor.a;
#else
    float alpha = Combine(FIXED_ALPHA_OP, FIXED_ALPHA_ARG1, FIXED_ALPHA_ARG2, texel).a;
#endif
    outColor = vec4(rgb, alpha);
#endif
}
)";

// Every setting becomes a define, with booleans as 0 or 1, so the shader's #if tests can read each
// value. For example, a colorOp of 4 yields "#define FIXED_COLOR_OP 4", and Combine then
// multiplies its two arguments.
std::string Defines(const FixedSettings& settings)
{
    const auto define = [](const char* name, DWORD value) {
        return std::string("#define ") + name + " " + std::to_string(value) + "\n";
    };
    return define("FIXED_PRETRANSFORMED", settings.pretransformed ? 1 : 0) +
           define("FIXED_TEXTURED", settings.textured ? 1 : 0) + define("FIXED_COLOR_OP", settings.colorOp) +
           define("FIXED_COLOR_ARG1", settings.colorArg1) + define("FIXED_COLOR_ARG2", settings.colorArg2) +
           define("FIXED_ALPHA_OP", settings.alphaOp) + define("FIXED_ALPHA_ARG1", settings.alphaArg1) +
           define("FIXED_ALPHA_ARG2", settings.alphaArg2);
}

}  // namespace

// The order must match the FixedUniform enum, whose values index this array.
const char* const kFixedUniformNames[kFixedUniformCount] = {"fixedViewport", "fixedTransform", "fixedTextureFactor",
                                                             "fixedTexture"};

bool FixedSettings::operator<(const FixedSettings& other) const
{
    // Compares all eight fields in declaration order. Two settings that are not less than each
    // other in either direction match in every field, so each combination stands for one program.
    return std::tie(pretransformed, textured, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2) <
           std::tie(other.pretransformed, other.textured, other.colorOp, other.colorArg1, other.colorArg2,
                    other.alphaOp, other.alphaArg1, other.alphaArg2);
}

std::string FixedVertexProgram(const FixedSettings& settings)
{
    // The defines come first so that both bodies are preprocessed with them, and FixedPosition
    // comes before the main that calls it.
    return Defines(settings) + kPositionBody + kVertexBody;
}

std::string FixedPositionFunction(bool pretransformed)
{
    // Only FIXED_PRETRANSFORMED is defined, because it is the one setting kPositionBody tests.
    return std::string("#define FIXED_PRETRANSFORMED ") + (pretransformed ? "1" : "0") + "\n" + kPositionBody;
}

std::string FixedFragmentProgram(const FixedSettings& settings)
{
    // In the shader, colour op 1 writes the vertex colour unchanged, and alpha op 1 or an
    // untextured draw keeps the vertex alpha. Other ops go through Combine, where any code it does
    // not list returns the vertex colour.
    return Defines(settings) + kFragmentBody;
}

}  // namespace Host
