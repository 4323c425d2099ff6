/*
 * Owns the Direct3D 9 objects of each MassParticle node: N x N half-float render-target maps for
 * start position and velocity, two position and two velocity maps, and colour-size, plus a buffer
 * of index vertices and two one-row ramp textures. CreateDeviceObjects sizes the pool when needed,
 * reserves its bytes from the environment's vertex manager, then creates and fills the objects.
 * ReleaseDeviceObjects releases these objects and the shape, goal and model textures, returns the
 * reservation and marks the node uninitialised. Each MassParticle row of the draw table gets one
 * heap state, whose pointer is stored from word 2 of the node's state block.
 */
#include "effect/runtime/gpu/GpuParticleState.h"

#include <cstring>
#include <new>

#include "effect/runtime/Environment.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/NodeDrawTable.h"
#include "effect/runtime/gpu/GpuModelEmission.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

template <typename T>
void ReleaseOne(T*& object)
{
    // Nulling the pointer after Release lets ReleaseDeviceObjects run again, from a rebuild or the
    // destructor, without releasing anything twice.
    if (object) {
        object->Release();
        object = nullptr;
    }
}

void ReleaseMap(GpuMap& map)
{
    ReleaseOne(map.surface);
    ReleaseOne(map.texture);
}

}  // namespace

bool CreateStateMap(IDirect3DDevice9* device, std::int32_t n, GpuMap& map)
{
    // An existing map is kept, so a repeated call only creates maps that are still missing.
    if (map.texture) {
        return true;
    }
    if (FAILED(device->CreateTexture(static_cast<UINT>(n), static_cast<UINT>(n), 1, D3DUSAGE_RENDERTARGET,
                                     D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &map.texture, nullptr))) {
        map.texture = nullptr;
        return false;
    }
    // The map holds its level-0 surface as well, and ReleaseMap releases both.
    map.texture->GetSurfaceLevel(0, &map.surface);
    return true;
}

namespace {

void FillRamps(GpuParticleState& state)
{
    const GpuParticleEmitter& e = state.emitter;
    D3DLOCKED_RECT locked{};
    if (state.alphaRamp && SUCCEEDED(state.alphaRamp->LockRect(0, &locked, nullptr, 0))) {
        const std::vector<std::uint8_t> ramp =
            AlphaRamp(e.alphaMode, e.constantAlpha, e.alphaCurve ? e.alphaCurve : [](float) { return 1.0f; });
        std::memcpy(locked.pBits, ramp.data(), ramp.size());
        state.alphaRamp->UnlockRect(0);
    }
    std::vector<std::uint32_t> pattern(kRampTexels, 0u);
    // The pattern texture is locked and written only when PatternRamp reports success; otherwise
    // it is left untouched.
    if (state.patternRamp && PatternRamp(e.patternMode, e.pattern, e.framesPerCell, e.frames, e.framesLoop, pattern) &&
        SUCCEEDED(state.patternRamp->LockRect(0, &locked, nullptr, 0))) {
        // Each texel is one 4-byte A8R8G8B8 value.
        std::memcpy(locked.pBits, pattern.data(), pattern.size() * 4);
        state.patternRamp->UnlockRect(0);
    }
}

}  // namespace

GpuParticleState::GpuParticleState() { math::Matrix::MakeIdentity(matrix); }

GpuParticleState::~GpuParticleState() { ReleaseDeviceObjects(); }

void GpuParticleState::SizeFor(const GpuParticleEmitter& source)
{
    const std::int32_t modelVertices = source.emissionShape == 4 ? ModelVertexCount(source.modelName) : 0;
    const std::int32_t goalVertices = source.goalMode == 4 ? ModelVertexCount(source.goalModelName) : 0;
    pool = SizeGpuParticlePool(source.maximumCount, source.density, modelVertices, source.goalMode != 0, goalVertices);
    estimated = pool.estimate;
}

bool GpuParticleState::CreateDeviceObjects(IDirect3DDevice9* device)
{
    if (!device) {
        return false;
    }
    // A state that already has objects releases them first, which also returns its old reservation
    // before the new one is taken.
    if (indexVertices) {
        ReleaseDeviceObjects();
    }
    // A pool with no side yet is sized from the emitter the first time objects are created.
    if (pool.n <= 0) {
        SizeFor(emitter);
    }
    const std::int32_t n = pool.n;
    if (n <= 0) {
        return false;
    }
    VertexManagerInterface* manager = Environment::Get().vertexManager;
    const std::int64_t bytes = pool.reservation;
    // The manager takes a 32-bit count, so a reservation above INT32_MAX fails here rather than
    // being truncated.
    if (bytes > INT32_MAX || !manager || !manager->Reserve(static_cast<std::int32_t>(bytes))) {
        return false;
    }
    // The amount is recorded so that ReleaseDeviceObjects unreserves exactly this much.
    reserved = bytes;
    const UINT count = static_cast<UINT>(n) * static_cast<UINT>(n);
    // Each of the N x N vertices takes 8 bytes, and the buffer is created with no usage flags and
    // no FVF.
    if (SUCCEEDED(device->CreateVertexBuffer(count * 8, 0, 0, D3DPOOL_MANAGED, &indexVertices, nullptr))) {
        void* bits = nullptr;
        if (SUCCEEDED(indexVertices->Lock(0, 0, &bits, 0))) {
            const std::vector<float> vertices = IndexVertices(n);
            std::memcpy(bits, vertices.data(), vertices.size() * sizeof(float));
            indexVertices->Unlock();
        }
    } else {
        indexVertices = nullptr;
    }
    CreateStateMap(device, n, startPosition);
    CreateStateMap(device, n, startVelocity);
    for (int i = 0; i < 2; ++i) {
        CreateStateMap(device, n, position[i]);
        CreateStateMap(device, n, velocity[i]);
    }
    CreateStateMap(device, n, colourSize);
    if (FAILED(device->CreateTexture(kRampTexels, 1, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &alphaRamp, nullptr))) {
        alphaRamp = nullptr;
    }
    if (FAILED(device->CreateTexture(kRampTexels, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &patternRamp, nullptr))) {
        patternRamp = nullptr;
    }
    FillRamps(*this);
    current = 0;
    // Success depends only on the index vertices; a map or ramp that failed to create is left
    // null.
    return indexVertices != nullptr;
}

void GpuParticleState::ReleaseDeviceObjects()
{
    ReleaseOne(indexVertices);
    ReleaseMap(startPosition);
    ReleaseMap(startVelocity);
    for (int i = 0; i < 2; ++i) {
        ReleaseMap(position[i]);
        ReleaseMap(velocity[i]);
    }
    ReleaseMap(shape);
    ReleaseModelTextures(model);
    ReleaseMap(colourSize);
    ReleaseOne(alphaRamp);
    ReleaseOne(patternRamp);
    ReleaseMap(goal);
    ReleaseModelTextures(goalModel);
    // The reservation is returned only if one was taken, and it is cleared so that a second
    // release returns nothing.
    if (reserved != 0) {
        if (VertexManagerInterface* manager = Environment::Get().vertexManager) {
            manager->Unreserve(static_cast<std::int32_t>(reserved));
        }
        reserved = 0;
    }
    // The new maps hold no particles: the next draw runs the initial pass again.
    initialised = 0;
    resetPending.store(false);
}

GpuParticleState* GpuParticleStateOf(std::uint32_t* block)
{
    GpuParticleState* state = nullptr;
    if (block) {
        // The pointer occupies the block from word 2 onward and is copied byte by byte because the
        // block is typed as 32-bit words. A null block yields a null state.
        std::memcpy(&state, block + 2, sizeof(state));
    }
    return state;
}

void SetGpuParticleStateOf(std::uint32_t* block, GpuParticleState* state)
{
    if (block) {
        std::memcpy(block + 2, &state, sizeof(state));
    }
}

bool CreateGpuParticleStates(const NodeDrawTable& table)
{
    // A table without a first row of records has no MassParticle nodes to prepare, which counts as
    // success.
    if (!table.rows || table.rowCount == 0 || !table.rows[0].records) {
        return true;
    }
    for (std::int32_t i = 0; i < table.nodeCount; ++i) {
        const NodeDrawRecord& node = table.rows[0].records[i];
        if (node.drawKind == static_cast<std::uintptr_t>(kDrawMassParticle)) {
            // A nothrow allocation turns a failure into a false result; states created before the
            // failure remain stored in their blocks.
            auto* state = new (std::nothrow) GpuParticleState();
            if (!state) {
                return false;
            }
            SetGpuParticleStateOf(node.stateBlock, state);
        }
    }
    return true;
}

void ForEachGpuParticleState(const NodeDrawTable& table, const std::function<void(GpuParticleState&)>& visit)
{
    if (!table.rows || table.rowCount == 0 || !table.rows[0].records) {
        return;
    }
    for (std::int32_t i = 0; i < table.nodeCount; ++i) {
        const NodeDrawRecord& node = table.rows[0].records[i];
        if (node.drawKind == static_cast<std::uintptr_t>(kDrawMassParticle)) {
            if (GpuParticleState* state = GpuParticleStateOf(node.stateBlock)) {
                visit(*state);
            }
        }
    }
}

void DeleteGpuParticleStates(const NodeDrawTable& table)
{
    // Deletion uses the same walk over row 0, so it reaches the states stored in the MassParticle
    // blocks there.
    ForEachGpuParticleState(table, [](GpuParticleState& state) { delete &state; });
}

void ResetMassParticleNodes(GpuParticleState* const* states, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        // Only initialised states are flagged, since a state that has not run its initial pass has
        // nothing to reset.
        if (states[i] && states[i]->initialised) {
            states[i]->resetPending.store(true);
        }
    }
}

void RestoreMassParticleNodes(IDirect3DDevice9* device, GpuParticleState* const* states, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        GpuParticleState* state = states[i];
        // Only states that already hold index vertices are rebuilt; because indexVertices is set,
        // CreateDeviceObjects releases the old objects before creating new ones.
        if (state && state->pool.n > 0 && state->indexVertices) {
            state->CreateDeviceObjects(device);
        }
    }
}

const char* MissingGpuParticleCapability(IDirect3DDevice9* device)
{
    // Returns a short description of the first capability the device lacks, checked in this order,
    // or null when every check passes.
    D3DCAPS9 caps{};
    if (!device || FAILED(device->GetDeviceCaps(&caps))) {
        return "a device";
    }
    if (caps.MaxVertexTextureSamplers < 4) {
        return "four vertex texture units";
    }
    if (caps.NumSimultaneousRTs < 2) {
        return "two draw buffers";
    }
    if (!caps.FloatTargetPairs) {
        return "two A16B16G16R16F render targets at once";
    }
    if (caps.MaxVolumeExtent < static_cast<DWORD>(kNoiseVolumeSide)) {
        return "32 x 32 x 32 volume textures";
    }
    return nullptr;
}

}  // namespace pfx
