/*
 * Draws a model image by walking its command list in order. Material commands update a running
 * material, and each mesh command sets up the renderer's program and constants, then issues an
 * indexed triangle-list draw from memory (tag 6) or from device buffers (tag 7). The setup writes
 * the shared RenderContext, including a bone palette for skinned images, and hooks in DrawInfo can
 * take over the setup or the draw. Tag-7 meshes draw only once CreateDeviceBuffers has filled
 * their buffers; ReleaseDeviceBuffers clears them. The wireframe draw, program-flag selection and
 * surface export read the same mesh table.
 */
#include "effect/runtime/model/CommandList.h"

#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/model/ModelImage.h"
#include "effect/runtime/model/NodeTree.h"
#include "effect/runtime/render/ProgramFlags.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"

namespace pfx::model {

namespace {

// These are the command tags acted on; the draw skips every other tag.
constexpr std::int32_t kMaterialTag = 1;
constexpr std::int32_t kMemoryMeshTag = 6;
constexpr std::int32_t kBufferedMeshTag = 7;
constexpr std::int32_t kVertexColourBit = 1 << 2;
constexpr std::int32_t kTextureBit = 1 << 3;
// A vertex stride in bytes that marks a mesh as skinned, but only when the image itself is
// skinned.
constexpr std::int32_t kSkinnedStride = 52;
// The node kind whose world matrix places unskinned buffered meshes.
constexpr std::int32_t kPlacingNodeKind = 3;

// Reads count floats at 4-byte steps into x, y, z and w in turn. Components not read stay 0,
// except w, which keeps the given value unless count is 4. Example: count 3 with w = p gives (f0,
// f1, f2, p).
math::Vector ReadVector(const ModelImage& image, std::uint32_t at, int count, float w)
{
    math::Vector v{0, 0, 0, w};
    float* out = &v.x;
    for (int i = 0; i < count; ++i) {
        out[i] = image.F32(at + 4 * static_cast<std::uint32_t>(i));
    }
    return v;
}

// Holds the material read most recently. It carries over to every later mesh until the next
// material command. seen stays false until the first one, so meshes before it leave the renderer's
// colours untouched.
struct Material {
    bool seen = false;
    math::Vector diffuse;
    math::Vector specularAndPower;
    math::Vector emission;
};

// True only when a hook function is set and returns true. A true result means the hook has handled
// that step, and the caller skips its own work.
bool HookTakes(const DrawInfo::HookSlot& hook, const DrawInfo& info, const void* step)
{
    return hook.function && hook.function(info, step, hook.userWord);
}

void SetUpMesh(RenderContext& context, const ModelImage& image, const NodeTree& tree, const MeshCommand& mesh,
               const Material& material, const DrawInfo& info, const DrawState& state)
{
    // Every flag is masked by context.flagMask, so a flag the renderer disables never reaches
    // programFlags.
    std::uint32_t flags = kFlagLit & context.flagMask;
    if (mesh.flags & kVertexColourBit) {
        flags |= kFlagVertexColor & context.flagMask;
    }
    // The textured flag is set only when the name resolves and binds. The bind also ORs the bit
    // into programFlags, but the assignment below replaces that with flags, which already carries
    // it.
    if ((mesh.flags & kTextureBit) && BindTextureByName(image.String(mesh.textureName), info)) {
        flags |= kFlagTextured & context.flagMask;
    }
    if (info.fog) {
        flags |= kFlagFog & context.flagMask;
    }
    context.programFlags = flags;
    if (material.seen) {
        context.diffuseColor = material.diffuse;
        context.specularColorAndPow = material.specularAndPower;
        context.emissionColor = material.emission;
        context.dirtyBits |= dirty::kDiffuseColor | dirty::kSpecularColorAndPow | dirty::kEmissionColor;
    }
    // Colour scale and offset are written for every mesh. The world matrix and texture scroll are
    // written only when the state supplies them; otherwise the renderer keeps its previous values.
    context.colorScale = state.colorScale;
    context.offsetPosition = state.offsetPosition;
    context.dirtyBits |= dirty::kColorScale | dirty::kOffsetPosition;
    if (state.worldMatrix) {
        context.world = *state.worldMatrix;
        context.dirtyBits |= dirty::kMatrices;
    }
    if (state.texture0Scroll) {
        context.texture0Scroll = *state.texture0Scroll;
        context.dirtyBits |= dirty::kTexture0Scroll;
    }
    if (info.fog) {
        const FogRecord& fog = *info.fog;
        context.SetFogColor(math::Vector{fog.color[0], fog.color[1], fog.color[2], fog.color[3]});
        // The four values are packed as start fraction, end fraction, near distance and far
        // distance.
        const float range[4] = {fog.startFraction, fog.endFraction, fog.nearDistance, fog.farDistance};
        context.SetFogRange(range);
        context.emitterFogFactor = state.fogFactor;
        context.dirtyBits |= dirty::kFogFactor;
    }
    // Skinned meshes take their own program and return early, so the placing-node lookup and
    // ApplyTableProgram below never run for them.
    if (image.Skinned() && mesh.stride == kSkinnedStride) {
        // Joint i = transpose(bindShape x inverseBind(i) x world(bone i)).
        const std::int32_t bones = tree.BoneCount();
        for (std::int32_t bone = 0; bone < bones; ++bone) {
            math::Matrix joint;
            // MultiplyTo suits the first product because joint is neither operand. The second
            // product may write into its own left operand because Multiply goes through a
            // temporary.
            math::Matrix::MultiplyTo(joint, tree.BindShape(), tree.InverseBind(bone));
            math::Matrix::Multiply(joint, joint, tree.World(tree.BoneNode(bone)));
            math::Matrix::Transpose(joint);
            context.jointPalette[bone] = joint;
        }
        context.bindShapeMatrix = &tree.BindShape();
        context.jointPaletteSource = context.jointPalette;
        context.jointCount = bones;
        context.modelMatrix = &tree.World(tree.PaletteNode());
        context.dirtyBits |= dirty::kMatrices;
        context.ApplySkinnedModelProgram();
        return;
    }
    if (mesh.tag == kBufferedMeshTag) {
        // When no node has that kind, the model matrix is left null.
        const std::int32_t placing = tree.FindFirstOfKind(kPlacingNodeKind);
        context.modelMatrix = placing >= 0 ? &tree.World(placing) : nullptr;
        context.dirtyBits |= dirty::kMatrices;
    }
    context.ApplyTableProgram();
}

void CountDraw(std::int32_t indexCount)
{
    // Relaxed increments are enough here, since the counters only need totals, not ordering
    // against the draw.
    Statistic(kDrawnVertices).fetch_add(static_cast<std::uint32_t>(indexCount), std::memory_order_relaxed);
    Statistic(kDrawCalls).fetch_add(1, std::memory_order_relaxed);
}

// This makes the same flag choice as SetUpMesh, but without fog and without binding, so the
// textured flag follows the mesh bit alone.
std::uint32_t MeshProgramFlags(const RenderContext& context, const MeshCommand& mesh)
{
    std::uint32_t flags = kFlagLit & context.flagMask;
    if (mesh.flags & kVertexColourBit) {
        flags |= kFlagVertexColor & context.flagMask;
    }
    if (mesh.flags & kTextureBit) {
        flags |= kFlagTextured & context.flagMask;
    }
    return flags;
}

}  // namespace

bool BindTextureByName(const std::u16string& name, const DrawInfo& info)
{
    HashInterface* names = Environment::Get().textureNames;
    // A missing name table or an empty name fails without a lookup. A found entry is bound to
    // stage 0, and the textured flag is set on the context directly.
    if (!names || name.empty()) {
        return false;
    }
    auto* texture = reinterpret_cast<texture::HandleBase*>(names->Find(name, 0));
    if (!texture) {
        return false;
    }
    texture->Bind(0, info);
    RenderContext& context = RenderContext::Get();
    context.programFlags |= kFlagTextured & context.flagMask;
    return true;
}

void DrawCommandList(ModelImage& image, const NodeTree& tree, const DrawParams& params, const DrawInfo& info,
                     const DrawState& state)
{
    RenderContext& context = RenderContext::Get();
    IDirect3DDevice9* device = info.device;
    Material material;
    // Commands run in list order, so a material applies only to the meshes after it.
    for (const Command& command : image.Commands()) {
        if (command.tag == kMaterialTag) {
            const math::Vector diffuse = ReadVector(image, command.offset + 20, 4, 0.0f);
            // The file's diffuse colour is scaled component by component by the instance colour.
            // Example: (1, 0.5, 0, 1) times (0.5, 0.5, 0.5, 1) gives (0.5, 0.25, 0, 1).
            material.diffuse = {diffuse.x * params.colour.x, diffuse.y * params.colour.y, diffuse.z * params.colour.z,
                                diffuse.w * params.colour.w};
            if (state.materialSwitch) {
                // Specular takes three floats, with the power at offset 68 as w. With the switch
                // off, specular is zero and emission is (0, 0, 0, 1).
                material.specularAndPower = ReadVector(image, command.offset + 36, 3, image.F32(command.offset + 68));
                material.emission = ReadVector(image, command.offset + 52, 4, 0.0f);
            } else {
                material.specularAndPower = {0, 0, 0, 0};
                material.emission = {0, 0, 0, 1};
            }
            material.seen = true;
            continue;
        }
        if (command.tag != kMemoryMeshTag && command.tag != kBufferedMeshTag) {
            continue;
        }
        const MeshCommand& mesh = image.Meshes()[static_cast<std::size_t>(image.MeshIndex(command))];
        // The hook receives the DrawState. When it takes the step, this mesh gets none of the
        // material, matrices or program.
        if (!HookTakes(info.programHook, info, &state)) {
            SetUpMesh(context, image, tree, mesh, material, info, state);
        }
        // The index count also serves as the vertex count, and n / 3 is the triangle count: 36
        // indices draw 12 triangles.
        const auto n = static_cast<UINT>(mesh.count);
        MeshDrawCall call;
        call.stride = mesh.stride;
        call.indexCount = mesh.count;
        if (mesh.tag == kMemoryMeshTag) {
            call.vertices = image.At(mesh.vertexAt);
            call.indices = image.At(mesh.indexAt);
            // A memory mesh is counted only when the hook leaves the draw to this code, even if
            // there is no device.
            if (!HookTakes(info.drawCallHook, info, &call)) {
                if (device) {
                    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, n, n / 3, call.indices, D3DFMT_INDEX16,
                                                   call.vertices, static_cast<UINT>(mesh.stride));
                }
                CountDraw(mesh.count);
            }
        } else if (mesh.indexBuffer && mesh.vertexBuffer) {
            call.indexBuffer = mesh.indexBuffer;
            call.vertexBuffer = mesh.vertexBuffer;
            if (!HookTakes(info.drawCallHook, info, &call) && device) {
                device->SetIndices(mesh.indexBuffer);
                device->SetStreamSource(0, mesh.vertexBuffer, 0, static_cast<UINT>(mesh.stride));
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, n, 0, n / 3);
            }
            // This count happens whether or not the hook took the call, and even if there is no
            // device.
            CountDraw(mesh.count);
        }
        // Cleared after each mesh so that a placing or palette matrix does not carry over into the
        // next mesh.
        context.modelMatrix = nullptr;
    }
}

void DrawCommandListWireframe(ModelImage& image, const math::Matrix& world, const DrawInfo& info)
{
    RenderContext& context = RenderContext::Get();
    IDirect3DDevice9* device = info.device;
    for (const MeshCommand& mesh : image.Meshes()) {
        if (mesh.tag != kBufferedMeshTag) {
            continue;
        }
        // Each mesh resets the state a solid draw may have left: no program flags, white diffuse,
        // colour scale 10, origin offset, no textures, program group 0 and opaque blend.
        context.programFlags = 0;
        context.diffuseColor = {1, 1, 1, 1};
        context.colorScale = {10, 10, 10, 10};
        context.offsetPosition = {0, 0, 0, 1};
        context.dirtyBits |= dirty::kDiffuseColor | dirty::kColorScale | dirty::kOffsetPosition;
        context.textureSlots[0] = nullptr;
        context.textureSlots[1] = nullptr;
        context.programGroup = 0;
        context.SetBlendOpaque(info, false);
        context.SetZFunc(0, info);
        if (device) {
            // Wireframe fill lasts for this mesh only and is set back to solid at the end of the
            // iteration.
            device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        }
        context.world = world;
        context.dirtyBits |= dirty::kMatrices;
        context.programFlags = kFlagVertexColor & context.flagMask;
        context.ApplyTableProgram();
        if (mesh.indexBuffer && mesh.vertexBuffer && device) {
            const auto n = static_cast<UINT>(mesh.count);
            device->SetIndices(mesh.indexBuffer);
            device->SetStreamSource(0, mesh.vertexBuffer, 0, static_cast<UINT>(mesh.stride));
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, n, 0, n / 3);
        }
        // World is reset to identity afterwards, so later draws that do not set it do not inherit
        // this matrix.
        math::Matrix::MakeIdentity(context.world);
        context.dirtyBits |= dirty::kMatrices;
        if (device) {
            device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        }
        context.modelMatrix = nullptr;
    }
}

void SetProgramFlags(const ModelImage& image)
{
    RenderContext& context = RenderContext::Get();
    for (const MeshCommand& mesh : image.Meshes()) {
        // Each mesh overwrites programFlags, so only the last mesh's flags remain; an empty list
        // leaves them unchanged.
        context.programFlags = MeshProgramFlags(context, mesh);
    }
}

bool GetMeshData(const ModelImage& image, MeshSurface& surface)
{
    // Each mesh overwrites the whole surface, so the last mesh's data is what remains.
    for (const MeshCommand& mesh : image.Meshes()) {
        surface.indexCount = mesh.count;
        surface.vertexCount = mesh.count;
        surface.indices = reinterpret_cast<const std::uint16_t*>(image.At(mesh.indexAt));
        surface.positions = image.At(mesh.vertexAt);
        surface.positionStride = mesh.stride;
        // Normals start 12 bytes into each vertex, right after the three position floats, and use
        // the same stride.
        surface.normals = image.At(mesh.vertexAt + 12);
        surface.normalStride = mesh.stride;
        // A tag-6 command ends before the area fields: it leaves them empty.
        surface.totalArea = mesh.totalArea;
        surface.areaPrefix = mesh.areaAt ? reinterpret_cast<const float*>(image.At(mesh.areaAt)) : nullptr;
        surface.further = mesh.furtherAt ? reinterpret_cast<const float*>(image.At(mesh.furtherAt)) : nullptr;
    }
    // The surface counts as usable only when the last mesh is tag 7, has an area table and holds
    // at least one triangle's worth of indices. Even when this returns false, the surface is still
    // filled from the last mesh.
    return !image.Meshes().empty() && image.Meshes().back().tag == kBufferedMeshTag && surface.areaPrefix &&
           surface.indexCount >= 3;
}

void CreateDeviceBuffers(ModelImage& image, IDirect3DDevice9* device)
{
    // Without a device no buffers are made, so the draw later skips every tag-7 mesh.
    if (!device) {
        return;
    }
    for (MeshCommand& mesh : image.Meshes()) {
        if (mesh.tag != kBufferedMeshTag) {
            continue;
        }
        // Indices take two bytes each, and the vertex size uses the index count as the vertex
        // count. Example: 36 indices at stride 32 give 72 and 1152 bytes.
        const auto indexBytes = static_cast<UINT>(mesh.count) * 2u;
        const auto vertexBytes = static_cast<UINT>(mesh.count) * static_cast<UINT>(mesh.stride);
        IDirect3DIndexBuffer9* indices = nullptr;
        if (device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices,
                                      nullptr) == D3D_OK &&
            indices) {
            void* data = nullptr;
            // A lock of offset 0 and size 0 covers the whole buffer.
            if (indices->Lock(0, 0, &data, 0) == D3D_OK && data) {
                std::memcpy(data, image.At(mesh.indexAt), indexBytes);
                indices->Unlock();
            }
            mesh.indexBuffer = indices;
        }
        IDirect3DVertexBuffer9* vertices = nullptr;
        if (device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr) ==
                D3D_OK &&
            vertices) {
            void* data = nullptr;
            if (vertices->Lock(0, 0, &data, 0) == D3D_OK && data) {
                std::memcpy(data, image.At(mesh.vertexAt), vertexBytes);
                vertices->Unlock();
            }
            mesh.vertexBuffer = vertices;
        }
    }
}

void ReleaseDeviceBuffers(ModelImage& image)
{
    for (MeshCommand& mesh : image.Meshes()) {
        // Pointers are nulled after release, so the draw skips these meshes and a second call
        // finds nothing to release.
        if (mesh.indexBuffer) {
            mesh.indexBuffer->Release();
            mesh.indexBuffer = nullptr;
        }
        if (mesh.vertexBuffer) {
            mesh.vertexBuffer->Release();
            mesh.vertexBuffer = nullptr;
        }
    }
}

}  // namespace pfx::model
