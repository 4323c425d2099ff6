#pragma once

#include <string>

#include "host/d3d9/D3D9Types.h"

// The programs that draw when no program is set: the pre-transformed path (x, y in pixels, z,
// rhw) or the transformed path (world, view and projection transforms), each with texture
// stage 0 (its colour and alpha operations) and the vertex colour. Each combination of these
// settings is a program of its own, so that no draw pays for choices it does not make.

namespace Host {

struct FixedSettings {
    bool pretransformed = false;
    bool textured = false;
    DWORD colorOp = 0, colorArg1 = 0, colorArg2 = 0;
    DWORD alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;

    bool operator<(const FixedSettings& other) const;
};

// Uniforms of every fixed program, registered in this order (so their handles are these).
enum FixedUniform : unsigned {
    kFixedViewport,
    kFixedTransform,
    kFixedTextureFactor,
    kFixedTexture,
    kFixedUniformCount,
};
extern const char* const kFixedUniformNames[kFixedUniformCount];

std::string FixedVertexProgram(const FixedSettings& settings);
// The GLSL function `vec4 FixedPosition()` of the fixed vertex stage (reading inPosition,
// fixedViewport and fixedTransform), for programs that keep that stage.
std::string FixedPositionFunction(bool pretransformed);
std::string FixedFragmentProgram(const FixedSettings& settings);

}  // namespace Host
