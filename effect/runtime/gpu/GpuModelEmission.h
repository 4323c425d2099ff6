#pragma once

#include <cstdint>
#include <string>

class IDirect3DDevice9;

namespace pfx {

struct GpuModelTextures;
struct Random;

// The vertex count of a loaded model's emission mesh (0 when the model or its mesh is missing).
std::int32_t ModelVertexCount(const std::u16string& modelName);

// Makes the model-emission textures of a model for an N x N pool: per texel a triangle chosen by
// area (random steps once per texel), vertex positions times scale and normals. False (nothing
// made) without a usable model.
bool CreateModelTextures(IDirect3DDevice9* device, const std::u16string& modelName, std::int32_t n, float scale,
                         Random& random, GpuModelTextures& textures);
void ReleaseModelTextures(GpuModelTextures& textures);

}  // namespace pfx
