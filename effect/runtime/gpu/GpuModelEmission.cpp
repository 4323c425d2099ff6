/*
 * Builds the textures a MassParticle emitter samples when it emits from a model surface. FindMesh
 * looks the model up by name in the environment's model table and fetches its mesh.
 * CreateModelTextures fills an N x N index texture, one triangle per texel picked through the
 * mesh's area prefix. It also fills two vertex textures holding scaled positions and normals, one
 * vertex per texel, plus four parameters for the emission programs. ReleaseModelTextures frees the
 * set, and CreateModelTextures calls it first, so a rebuild replaces earlier textures.
 */
#include "effect/runtime/gpu/GpuModelEmission.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/data/MeshSurface.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

// A mesh is usable only with at least one vertex and one full triangle of three indices. An empty
// name or a missing table returns false without a lookup.
bool FindMesh(const std::u16string& name, model::MeshSurface& mesh)
{
    HashInterface* names = Environment::Get().modelNames;
    if (!names || name.empty()) {
        return false;
    }
    const auto* handle = reinterpret_cast<const model::HandleBase*>(names->Find(name, 0));
    return handle && handle->GetMeshData(mesh) && mesh.vertexCount > 0 && mesh.indexCount >= 3;
}

// Reads one float component from an interleaved array with a byte stride; memcpy avoids an
// unaligned float read. Example: stride 32, index 2, component 1 reads bytes 68 to 71.
float ReadFloat(const std::uint8_t* base, std::int32_t stride, std::int32_t index, int component)
{
    float value = 0.0f;
    std::memcpy(&value, base + static_cast<std::ptrdiff_t>(index) * stride + component * 4, 4);
    return value;
}

template <typename T>
void ReleaseOne(T*& object)
{
    // Nulls the pointer after Release, so a repeated release does nothing.
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Vertex k at texel k of an e x e A32B32G32R32F texture: (x, y, z) x scale, w = 1.
IDirect3DTexture9* VertexTexture(IDirect3DDevice9* device, const std::uint8_t* base, std::int32_t stride,
                                 std::int32_t vertices, std::int32_t e, float scale)
{
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(e), static_cast<UINT>(e), 1, 0, D3DFMT_A32B32G32R32F,
                                     D3DPOOL_MANAGED, &texture, nullptr))) {
        return nullptr;
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        for (std::int32_t k = 0; k < vertices; ++k) {
            // Texel k sits at row k / e and column k % e, four floats each, with Pitch in bytes.
            // Example: e = 4, k = 9 is row 2, column 1. Texels past the vertex count are not
            // written.
            auto* texel = reinterpret_cast<float*>(static_cast<std::uint8_t*>(locked.pBits) + (k / e) * locked.Pitch) +
                          (k % e) * 4;
            for (int c = 0; c < 3; ++c) {
                texel[c] = ReadFloat(base, stride, k, c) * scale;
            }
            texel[3] = 1.0f;
        }
        texture->UnlockRect(0);
    }
    return texture;
}

}  // namespace

std::int32_t ModelVertexCount(const std::u16string& modelName)
{
    model::MeshSurface mesh;
    // Applies the same usability test as emission, so a model without a full triangle reports 0.
    return FindMesh(modelName, mesh) ? mesh.vertexCount : 0;
}

bool CreateModelTextures(IDirect3DDevice9* device, const std::u16string& modelName, std::int32_t n, float scale,
                         Random& random, GpuModelTextures& textures)
{
    // Released first, so textures from an earlier call never survive in this struct.
    ReleaseModelTextures(textures);
    model::MeshSurface mesh;
    if (!device || n <= 0 || !FindMesh(modelName, mesh) || !mesh.areaPrefix || !mesh.normals) {
        return false;
    }
    const std::int32_t v = mesh.vertexCount;
    // e is the side of the square vertex textures; floor(sqrt(v)) + 1 always leaves room for v
    // texels. Example: v = 100 gives e = 11 (121 texels), and v = 99 gives e = 10 (100 texels).
    const std::int32_t e = static_cast<std::int32_t>(std::sqrt(static_cast<double>(v))) + 1;
    const std::int32_t triangles = mesh.indexCount / 3;
    // One texel per particle: three 16-bit corner indices and a zero fourth channel.
    if (FAILED(device->CreateTexture(static_cast<UINT>(n), static_cast<UINT>(n), 1, 0, D3DFMT_A16B16G16R16,
                                     D3DPOOL_MANAGED, &textures.index, nullptr))) {
        textures.index = nullptr;
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(textures.index->LockRect(0, &locked, nullptr, 0))) {
        for (std::int32_t row = 0; row < n; ++row) {
            auto* texel = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch);
            for (std::int32_t column = 0; column < n; ++column) {
                // The target is drawn once per texel, scaled to the mesh's total area. lower_bound
                // finds the first prefix entry not below the target. k - 1, clamped into the
                // triangle range, is the triangle taken, so a target below the first entry still
                // gives triangle 0.
                const float target = static_cast<float>(random.NextUnit() * mesh.totalArea);
                const auto k = static_cast<std::int32_t>(
                    std::lower_bound(mesh.areaPrefix, mesh.areaPrefix + triangles, target) - mesh.areaPrefix);
                const std::int32_t triangle = std::clamp(k - 1, 0, triangles - 1);
                for (int corner = 0; corner < 3; ++corner) {
                    std::uint16_t index = mesh.indices[triangle * 3 + corner];
                    // Indices at or past the vertex count become 0, so every stored index names a
                    // texel the vertex textures fill.
                    texel[column * 4 + corner] = index < v ? index : 0;
                }
                texel[column * 4 + 3] = 0;
            }
        }
        textures.index->UnlockRect(0);
    }
    textures.position = VertexTexture(device, mesh.positions, mesh.positionStride, v, e, scale);
    textures.normal = VertexTexture(device, mesh.normals, mesh.normalStride, v, e, 1.0f);
    // In the order kModelParam receives them: the vertex-texture side, a third of the vertex
    // count, the total area and the reciprocal side.
    textures.param[0] = static_cast<float>(e);
    textures.param[1] = static_cast<float>(v) / 3.0f;
    textures.param[2] = mesh.totalArea;
    textures.param[3] = 1.0f / static_cast<float>(e);
    // Success needs both vertex textures. The index texture can exist even when this returns
    // false.
    return textures.position && textures.normal;
}

void ReleaseModelTextures(GpuModelTextures& textures)
{
    // Each pointer is nulled, so repeated calls release each texture only once.
    ReleaseOne(textures.index);
    ReleaseOne(textures.further);
    ReleaseOne(textures.position);
    ReleaseOne(textures.normal);
}

}  // namespace pfx
