#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/gpu/GpuParticleSizing.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"
#include "effect/runtime/render/GpuParticleTextures.h"

class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;

namespace pfx {

class DrawInfo;
struct DrawParams;
struct NodeDrawTable;

// What the passes read of the emitter, all from the MassParticle record (ReadGpuParticleEmitter)
// except the density, which is the instance's; tests fill it by hand.
struct GpuParticleEmitter {
    std::int32_t startDelay = 0, startDelaySpread = 0, life = 60, lifeSpread = 0, emissionDuration = 0;
    std::uint8_t loop = 1;
    std::int32_t slotAlphaMode = 0;  // word at 92
    float slotAlphaFactor = 0.0f;    // float at 96
    float slotColourFactor = 0.0f;   // float at 100
    float innerFraction = 0.0f;
    float radius[3] = {1, 1, 1};
    float azimuth[2] = {0, 360};
    float polar[2] = {0, 180};
    float gravity[3] = {0, 0, 0};
    float deceleration = 0.0f;
    float noise276 = 0.0f, noise280 = 0.0f, noise284 = 0.0f;
    std::int32_t blendMode = 1, alphaTestMode = 0, depthMode = 1;
    std::uint8_t alphaTest = 0, depthWrite = 0;
    float alphaReference = 0.0f;
    std::uint8_t randomSize = 0;  // byte at 328: colour-size program 12
    float goalInnerFraction = 0.0f;
    float goalRadius[3] = {1, 1, 1};
    float goalAzimuth[2] = {0, 360};
    float goalPolar[2] = {0, 180};
    std::int32_t maximumCount = 0;
    float density = 1.0f;
    std::int32_t emissionShape = 0;
    std::uint8_t velocityFromNoise = 0;
    std::int32_t coordinateMode = 0;
    math::Vector positionInitial{0, 0, 0, 0}, positionVariance{0, 0, 0, 0};
    math::Vector velocityInitial{0, 0, 0, 0}, velocityVariance{0, 0, 0, 0};
    math::Vector colourInitial{1, 1, 1, 1}, colourVariance{0, 0, 0, 0};
    float size[2] = {1, 1};
    std::u16string textureName;
    std::int32_t addressMode = 0, filter = 1;
    std::int32_t alphaMode = 0;
    float constantAlpha = 1.0f;
    std::function<float(float)> alphaCurve;
    std::int32_t patternMode = 0;
    RampPattern pattern;
    std::int32_t framesPerCell = 1;
    std::vector<RampFrame> frames;
    bool framesLoop = false;
    std::u16string modelName;
    float modelScale = 1.0f;
    std::int32_t goalMode = 0;  // 0 none, 1-3 shapes, 4 model
    std::u16string goalModelName;
    float goalValues[2] = {0, 0};
    math::Vector goalPosition{0, 0, 0, 1};
};

// Reads the emitter from its MassParticle record (fields past the record read as 0).
void ReadGpuParticleEmitter(const fxsln::Image& image, const fxsln::Image::Record& record, GpuParticleEmitter& emitter);

struct GpuMap {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

// An N x N A16B16G16R16F render-target map with its surface (kept when it exists); false when
// the device refuses it.
bool CreateStateMap(IDirect3DDevice9* device, std::int32_t n, GpuMap& map);

// Model-emission textures of one model: index texture (N x N), the further slot (only
// released), positions and normals (e x e); the model's (e, v / 3, total area, 1 / e).
struct GpuModelTextures {
    IDirect3DTexture9* index = nullptr;
    IDirect3DTexture9* further = nullptr;
    IDirect3DTexture9* position = nullptr;
    IDirect3DTexture9* normal = nullptr;
    float param[4] = {0, 0, 0, 0};
};

// The GPU-particle state of one MassParticle node. The device objects are made and used on the
// drawing thread; the loader thread only marks a reset (resetPending), which the next draw
// carries out.
struct GpuParticleState {
    std::uint32_t words[2] = {};
    IDirect3DVertexBuffer9* indexVertices = nullptr;
    std::int32_t current = 0;
    GpuMap startPosition;
    GpuMap startVelocity;
    GpuMap position[2];
    GpuMap velocity[2];
    GpuMap shape;
    GpuModelTextures model;
    GpuMap colourSize;
    IDirect3DTexture9* alphaRamp = nullptr;
    IDirect3DTexture9* patternRamp = nullptr;
    GpuMap goal;
    GpuModelTextures goalModel;
    GpuParticlePool pool;
    std::int32_t liveCount = 0;
    std::uint8_t initialised = 0;
    // Written by the CPU side's draw entry.
    math::Matrix matrix;
    math::Vector parentScale{1, 1, 1, 1};
    const math::Vector* slotColour = nullptr;
    const prim::massparticle::Primitive* generation = nullptr;  // the node's pool: record 0 is read
    std::uint8_t stepped = 0;
    std::uint8_t premultiplied = 0;
    std::int64_t reserved = 0;
    std::int64_t estimated = 0;

    GpuParticleEmitter emitter;
    bool emitterRead = false;
    std::atomic<bool> resetPending{false};
    // Tests inject the generator seed of the initial pass; otherwise the block's identity.
    bool useSeed = false;
    std::uint32_t seed = 0;

    GpuParticleState();
    ~GpuParticleState();
    GpuParticleState(const GpuParticleState&) = delete;
    GpuParticleState& operator=(const GpuParticleState&) = delete;

    // Sizes the pool from the emitter (a, N, estimate).
    void SizeFor(const GpuParticleEmitter& source);
    // Reserves the budget, then makes the index vertices, the maps and both ramps; false (and
    // nothing made) when the budget is refused.
    bool CreateDeviceObjects(IDirect3DDevice9* device);
    // Releases every object and returns the reserved bytes. The node starts over with a new
    // initial pass at its next draw.
    void ReleaseDeviceObjects();
};

// The block of a MassParticle node's state words (the node draw table keeps a pointer there).
GpuParticleState* GpuParticleStateOf(std::uint32_t* block);
void SetGpuParticleStateOf(std::uint32_t* block, GpuParticleState* state);

// A state for every MassParticle node of a built node draw table; false when one cannot be
// made (those made are deleted with the rest).
bool CreateGpuParticleStates(const NodeDrawTable& table);
// Every MassParticle node's state, in node order.
void ForEachGpuParticleState(const NodeDrawTable& table, const std::function<void(GpuParticleState&)>& visit);
// Deletes them: after the table's FinishRows, before its Free.
void DeleteGpuParticleStates(const NodeDrawTable& table);

// Instance reset (any thread): every initialised node is marked, and its next draw copies the
// start maps back into pair 0.
void ResetMassParticleNodes(GpuParticleState* const* states, std::int32_t count);
// Device reset: device objects again for nodes that have particles and an index buffer.
void RestoreMassParticleNodes(IDirect3DDevice9* device, GpuParticleState* const* states, std::int32_t count);

// The name of the first capability the device lacks for GPU particles, or null.
const char* MissingGpuParticleCapability(IDirect3DDevice9* device);

// The node draw of a MassParticle node (drawing thread).
void DrawMassParticle(const DrawInfo& info, GpuParticleState& state, const DrawParams& params);

}  // namespace pfx
