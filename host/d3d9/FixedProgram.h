#pragma once

// The program that draws when no program is set: the pre-transformed path (x, y in pixels, z,
// rhw) and the transformed path (world, view and projection transforms), each with texture
// stage 0 (colour and alpha operations) and the vertex colour.

namespace Host {

extern const char* const kFixedVertexProgram;
extern const char* const kFixedFragmentProgram;

}  // namespace Host
