#pragma once

#include <string>

namespace Host {

// Vertex input locations, one per declaration usage (see IDirect3DProgram9.h for the names).
inline constexpr int kAttributePosition = 0;
inline constexpr int kAttributeBlendWeight = 1;
inline constexpr int kAttributeBlendIndices = 2;
inline constexpr int kAttributeNormal = 3;
inline constexpr int kAttributeColor0 = 4;
inline constexpr int kAttributeColor1 = 5;
inline constexpr int kAttributePointSize = 6;
inline constexpr int kAttributeTangent = 7;
inline constexpr int kAttributeTexCoord0 = 8;
inline constexpr int kAttributeCount = 16;
inline constexpr int kAttributeBinormal = kAttributeTexCoord0 + 7;

// Location of a declaration usage, or -1 when programs have no input for it.
int AttributeLocation(unsigned usage, unsigned usageIndex);

// Builds a GL program from the body sources of a program of this layer. The vertex body's main
// is wrapped so that gl_Position gets Direct3D's half-pixel shift (uniform d3dHalfPixel) and,
// last, its y multiplied by the uniform d3dFlipY (-1 when drawing into the window), the
// fragment body's main so that outColor passes the alpha test with the compare function
// alphaFunc (a D3DCMP value; D3DCMP_ALWAYS or an unknown value: no test) against the uniform
// d3dAlphaRef. A vertex body writes a point size with D3D_POINT_SIZE(size) (clamped to the
// states' POINTSIZE_MIN..MAX); a fragment body reads point-sprite coordinates with
// D3DPointCoord(t) (gl_PointCoord while POINTSPRITEENABLE is set, else t). Returns 0 and fills log on failure. Needs a current context.
unsigned BuildGlProgram(const std::string& vertexBody, const std::string& fragmentBody, unsigned alphaFunc,
                        std::string& log);

}  // namespace Host
