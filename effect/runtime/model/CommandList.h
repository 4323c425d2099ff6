#pragma once

#include <string>

#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/model/DrawState.h"

class IDirect3DDevice9;

namespace pfx {
class DrawInfo;
}

namespace pfx::model {

class ModelImage;
class NodeTree;
struct DrawParams;

// The command-list operations of a model; drawing thread (the device buffers: wherever the
// engine creates handles and handles device loss, never during a draw of the model).

// Walks the list: materials, then each mesh's program and constants, then its draw.
void DrawCommandList(ModelImage& image, const NodeTree& tree, const DrawParams& params, const DrawInfo& info,
                     const DrawState& state);
// Every tag-7 mesh in white wire lines at the world matrix; no statistics, no hooks.
void DrawCommandListWireframe(ModelImage& image, const math::Matrix& world, const DrawInfo& info);
// The renderer's program flags as the last mesh of the list needs them.
void SetProgramFlags(const ModelImage& image);
// The surface of the last mesh; false when the model has none usable for emission (no mesh, or
// a last mesh of tag 6, which carries no area tables).
bool GetMeshData(const ModelImage& image, MeshSurface& surface);
// Texture stage 0 from the texture names; true (and the texture bit set) when found.
bool BindTextureByName(const std::u16string& name, const DrawInfo& info);

void CreateDeviceBuffers(ModelImage& image, IDirect3DDevice9* device);
void ReleaseDeviceBuffers(ModelImage& image);

}  // namespace pfx::model
