#include "host/d3d9/FixedProgram.h"

namespace Host {

const char* const kFixedVertexProgram = R"(
in vec4 inPosition;
in vec4 inColor0;
in vec4 inTexCoord0;
uniform int fixedPretransformed;
uniform vec4 fixedViewport;
uniform mat4 fixedTransform;
out vec4 vertexColor;
out vec2 vertexTexCoord;

void main()
{
    if (fixedPretransformed != 0) {
        // Pixel coordinates of the render target; rhw gives the perspective weight.
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 ndc = vec2((inPosition.x - fixedViewport.x) / fixedViewport.z * 2.0 - 1.0,
                        1.0 - (inPosition.y - fixedViewport.y) / fixedViewport.w * 2.0);
        gl_Position = vec4(ndc * w, inPosition.z * w, w);
    } else {
        gl_Position = fixedTransform * inPosition;
    }
    vertexColor = inColor0;
    vertexTexCoord = inTexCoord0.xy;
}
)";

// Stage 0 with Direct3D's arguments (diffuse, current, texture, texture factor; complement and
// alpha replicate) and the operations the program uses. A missing texture reads white, and the
// vertex alpha passes, so untextured primitives show their vertex colour.
const char* const kFixedFragmentProgram = R"(
uniform sampler2D fixedTexture;
uniform int fixedTextureBound;
uniform ivec3 fixedColorOp;
uniform ivec3 fixedAlphaOp;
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

vec4 Combine(ivec3 op, vec4 texel)
{
    vec4 a = Argument(op.y, texel);
    vec4 b = Argument(op.z, texel);
    switch (op.x) {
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
    vec4 texel = fixedTextureBound != 0 ? texture(fixedTexture, vertexTexCoord) : vec4(1.0);
    if (fixedColorOp.x == 1) {
        outColor = vertexColor;
        return;
    }
    vec3 rgb = Combine(fixedColorOp, texel).rgb;
    // Without a texture the stage passes the vertex alpha.
    float alpha = fixedAlphaOp.x == 1 || fixedTextureBound == 0 ? vertexColor.a : Combine(fixedAlphaOp, texel).a;
    outColor = vec4(rgb, alpha);
}
)";

}  // namespace Host
