/*
 * Runs a MassParticle emitter's device work for each draw: one-time emission passes, a per-step
 * update pass and the draw pass. DrawMassParticle checks the device and its capabilities, creates
 * the state's device objects on first use and saves sampler bindings. It applies a pending reset
 * by copying the start maps back, and runs InitialPass once with a seeded random. Each call then
 * sets the live count, runs UpdatePass when the state was stepped, flips current and draws the
 * pair that was current on entry. The pass helpers bind programs, uniforms and samplers through
 * RenderContext, draw the pool as points from indexVertices, and afterwards unbind their maps and
 * switch point sprites off.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/HashInterface.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/data/Random.h"
#include "effect/runtime/gpu/GpuModelEmission.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/DrawParams.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "effect/runtime/render/RenderContext.h"
#include "effect/runtime/render/SavedBindings.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

namespace u = gpu_uniform;

// What a pass changes of the device and puts back.
class SavedTargets {
public:
    // The Get calls add a reference to each surface. The destructor sets them back, then releases
    // those references. The second target is saved only for passes that bind two targets;
    // otherwise target1_ stays null and is skipped.
    SavedTargets(IDirect3DDevice9* device, bool second) : device_(device), second_(second)
    {
        device_->GetViewport(&viewport_);
        device_->GetRenderTarget(0, &target0_);
        if (second_) {
            device_->GetRenderTarget(1, &target1_);
        }
        device_->GetDepthStencilSurface(&depth_);
    }
    ~SavedTargets()
    {
        // Targets go back before the viewport, because SetRenderTarget in Direct3D 9 resets the
        // viewport to the new target's size.
        device_->SetRenderTarget(0, target0_);
        if (second_) {
            device_->SetRenderTarget(1, target1_);
        }
        device_->SetDepthStencilSurface(depth_);
        device_->SetViewport(&viewport_);
        for (IDirect3DSurface9* surface : {target0_, target1_, depth_}) {
            if (surface) {
                surface->Release();
            }
        }
    }
    SavedTargets(const SavedTargets&) = delete;
    SavedTargets& operator=(const SavedTargets&) = delete;

private:
    IDirect3DDevice9* device_;
    bool second_;
    D3DVIEWPORT9 viewport_{};
    IDirect3DSurface9* target0_ = nullptr;
    IDirect3DSurface9* target1_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
};

void SetStateIfDifferent(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value)
{
    DWORD now = 0;
    // Skips the call when the device reports the same value; a failed query still sets the state.
    if (FAILED(device->GetRenderState(state, &now)) || now != value) {
        device->SetRenderState(state, value);
    }
}

DWORD FloatBits(float value)
{
    // Point-size render states take a float's bit pattern in a DWORD.
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void SetPointStates(IDirect3DDevice9* device, bool scale, float minimum, float maximum)
{
    SetStateIfDifferent(device, D3DRS_POINTSPRITEENABLE, TRUE);
    SetStateIfDifferent(device, D3DRS_POINTSCALEENABLE, scale ? TRUE : FALSE);
    SetStateIfDifferent(device, D3DRS_POINTSIZE_MIN, FloatBits(minimum));
    SetStateIfDifferent(device, D3DRS_POINTSIZE_MAX, FloatBits(maximum));
    // With A and B at 0 and C at 1, a scaled point's size is divided by its eye distance. Only the
    // draw pass turns scaling on.
    SetStateIfDifferent(device, D3DRS_POINTSCALE_A, FloatBits(0.0f));
    SetStateIfDifferent(device, D3DRS_POINTSCALE_B, FloatBits(0.0f));
    SetStateIfDifferent(device, D3DRS_POINTSCALE_C, FloatBits(1.0f));
}

// Point sprites stay off outside the GPU-particle draws, so the other programs see none.
void EndPointStates(IDirect3DDevice9* device)
{
    SetStateIfDifferent(device, D3DRS_POINTSPRITEENABLE, FALSE);
    SetStateIfDifferent(device, D3DRS_POINTSCALEENABLE, FALSE);
}

void SetPassStates(RenderContext& context, const DrawInfo& info, float minimum, float maximum)
{
    // Used by the emission and update passes, which draw into the state maps with no depth test,
    // no depth writes and blend mode 0. Emission passes fix point size at 1, and the update pass
    // allows 0 to 64.
    context.SetToggle(RenderStateCache::kDepthTest, false);
    context.SetZFunc(1, info);
    context.SetToggle(RenderStateCache::kCulling, true);
    context.SetToggle(RenderStateCache::kDepthWrite, false);
    context.SetBlendMode(0, info);
    // The state maps carry ages and lives in alpha: no alpha test may drop them.
    context.SetToggle(RenderStateCache::kAlphaTest, false);
    SetPointStates(info.device, false, minimum, maximum);
}

enum class Filter { Point, Linear };

void BindSampler(IDirect3DDevice9* device, std::int32_t code, IDirect3DBaseTexture9* texture, DWORD address,
                 Filter filter)
{
    // A negative stage for the uniform code skips the bind altogether. Mipmapping is always off
    // for these samplers.
    const std::int32_t stage = GpuSamplerNumber(code);
    if (stage < 0) {
        return;
    }
    const auto s = static_cast<DWORD>(stage);
    device->SetTexture(s, texture);
    device->SetSamplerState(s, D3DSAMP_ADDRESSU, address);
    device->SetSamplerState(s, D3DSAMP_ADDRESSV, address);
    device->SetSamplerState(s, D3DSAMP_ADDRESSW, address);
    const DWORD f = filter == Filter::Linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetSamplerState(s, D3DSAMP_MAGFILTER, f);
    device->SetSamplerState(s, D3DSAMP_MINFILTER, f);
    device->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

void Unbind(IDirect3DDevice9* device, std::int32_t code)
{
    const std::int32_t stage = GpuSamplerNumber(code);
    if (stage >= 0) {
        device->SetTexture(static_cast<DWORD>(stage), nullptr);
    }
}

void Constant(RenderContext& context, int entry, float x, float y, float z, float w)
{
    // Writes one four-float constant register for the uniform entry.
    const float values[4] = {x, y, z, w};
    SetGpuConstant(context.device, context.gpuUniforms[entry], values, 1);
}

void Constant(RenderContext& context, int entry, const math::Vector& v) { Constant(context, entry, v.x, v.y, v.z, v.w); }

// A NextUnit in 0..1 maps to 0.001..1.0, so the value is never zero.
float RandomValue(Random& random) { return static_cast<float>(0.001 + 0.999 * random.NextUnit()); }

void DrawPool(IDirect3DDevice9* device, const GpuParticleState& state, std::int32_t count)
{
    // The point vertices are 8 bytes apart in indexVertices. A negative count draws nothing.
    device->SetStreamSource(0, state.indexVertices, 0, 8);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(std::max(count, 0)));
}

// One emission program drawn into a map, with the uniforms every emission pass shares.
class EmissionPass {
public:
    // Each Run sets the target and program, draws two fresh random values, sets the shared noise
    // uniforms and noise volume, and lets `extra` bind more. It then draws all n x n points and
    // unbinds every sampler an emission pass may use.
    EmissionPass(RenderContext& context, const DrawInfo& info, GpuParticleState& state, Random& random)
        : context_(context), info_(info), state_(state), random_(random)
    {
    }

    void Run(int program, GpuMap& target, const math::Vector& wParam, const math::Vector& initial,
             const math::Vector& variance, const std::function<void()>& extra = {})
    {
        IDirect3DDevice9* device = info_.device;
        // A map that was never created skips its pass, and the random is not advanced.
        if (!target.surface) {
            return;
        }
        device->SetRenderTarget(0, target.surface);
        context_.BindGpuParticleProgram(program, GpuProgramKind::Emission);
        Constant(context_, u::kTime, RandomValue(random_), 0, 0, 0);
        Constant(context_, u::kNoiseUVOffset, RandomValue(random_), 0, 0, 0);
        Constant(context_, u::kWParam, wParam);
        Constant(context_, u::kInitialValue, initial);
        Constant(context_, u::kVarianceScalar, variance);
        Constant(context_, u::kNoiseScalar, 2, 2, 2, 2);
        Constant(context_, u::kNoiseOffset, -1, -1, -1, -1);
        IDirect3DBaseTexture9* noise = context_.gpuPrograms ? context_.gpuPrograms->NoiseVolume() : nullptr;
        BindSampler(device, context_.gpuUniforms[u::kNoiseTexture], noise, D3DTADDRESS_WRAP, Filter::Point);
        if (extra) {
            extra();
        }
        DrawPool(device, state_, state_.pool.n * state_.pool.n);
        for (int entry : {u::kNoiseTexture, u::kShapeTexture, u::kIndexTexture, u::kPositionTexture, u::kNormalTexture}) {
            Unbind(device, context_.gpuUniforms[entry]);
        }
    }

    void BindMap(int entry, IDirect3DBaseTexture9* texture)
    {
        BindSampler(info_.device, context_.gpuUniforms[entry], texture, D3DTADDRESS_CLAMP, Filter::Point);
    }

private:
    RenderContext& context_;
    const DrawInfo& info_;
    GpuParticleState& state_;
    Random& random_;
};

math::Vector AngleVector(const float azimuth[2], const float polar[2])
{
    // Packs the lower bound and span of each angle range. Example: azimuth {90, 30} gives 30 and
    // 60.
    return {std::min(azimuth[0], azimuth[1]), std::abs(azimuth[0] - azimuth[1]), std::min(polar[0], polar[1]),
            std::abs(polar[0] - polar[1])};
}

// The shape map of shapes 1-3 into map (programs 5, 3, 4).
void DrawShape(EmissionPass& pass, GpuMap& map, std::int32_t shape, const float radius[3], float inner,
               const float azimuth[2], const float polar[2], RenderContext& context)
{
    const int program = shape == 1 ? 5 : shape == 2 ? 3 : 4;
    // Shape passes have no W, initial or variance values; the radius and angle uniforms go in
    // through extra.
    pass.Run(program, map, {}, {}, {}, [&] {
        Constant(context, u::kRadius, radius[0], radius[1], radius[2], inner);
        Constant(context, u::kAngle, AngleVector(azimuth, polar));
    });
}

void CopySurface(IDirect3DDevice9* device, const GpuMap& from, const GpuMap& to)
{
    if (from.surface && to.surface) {
        // Copies the whole surface. A missing surface on either side skips the copy.
        device->StretchRect(from.surface, nullptr, to.surface, nullptr, D3DTEXF_LINEAR);
    }
}

// Writes the start state into pair [current]: velocity then position according to the shape, then
// colour and size, then the goal map if one is wanted. Depth is detached and the viewport set to n
// x n, so each point lands on its own texel.
void EmissionPasses(RenderContext& context, const DrawInfo& info, GpuParticleState& state, Random& random)
{
    IDirect3DDevice9* device = info.device;
    const GpuParticleEmitter& e = state.emitter;
    const std::int32_t n = state.pool.n;
    const std::int32_t c = state.current;
    device->SetDepthStencilSurface(nullptr);
    const D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(n), static_cast<DWORD>(n), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    SetPassStates(context, info, 1.0f, 1.0f);
    EmissionPass pass(context, info, state, random);
    const math::Vector positionParam{static_cast<float>(-e.startDelay), static_cast<float>(-e.startDelaySpread),
                                     static_cast<float>(e.emissionDuration), static_cast<float>(n)};
    const math::Vector velocityParam{static_cast<float>(e.life), static_cast<float>(e.lifeSpread), 0, 0};
    std::int32_t shape = e.emissionShape;
    // Shape 4 emits from a model. When its textures cannot be made, the emitter falls back to
    // shape 0, which uses the plain programs 6 and 0.
    if (shape == 4 && !CreateModelTextures(device, e.modelName, n, e.modelScale, random, state.model)) {
        shape = 0;
    }
    // Shapes 1 to 3 also take the plain path when the shape map cannot be made.
    if (shape >= 1 && shape <= 3 && CreateStateMap(device, n, state.shape)) {
        DrawShape(pass, state.shape, shape, e.radius, e.innerFraction, e.azimuth, e.polar, context);
        // Velocity comes from program 6 (noise) when flagged; otherwise from the shape: 9 for
        // shape 1, 7 for 2, 8 for 3.
        const int velocityProgram = e.velocityFromNoise ? 6 : shape == 1 ? 9 : shape == 2 ? 7 : 8;
        pass.Run(velocityProgram, state.velocity[c], velocityParam, e.velocityInitial, e.velocityVariance,
                 [&] { pass.BindMap(u::kShapeTexture, state.shape.texture); });
        pass.Run(1, state.position[c], positionParam, e.positionInitial, e.positionVariance,
                 [&] { pass.BindMap(u::kShapeTexture, state.shape.texture); });
    } else if (shape == 4) {
        // Builds an extra that sets the model parameters and binds the index map plus one vertex
        // map: normals for velocity, positions for position. vertexTexture and entry are captured
        // by value because the outer call returns before Run invokes the inner lambda.
        const auto modelInputs = [&](IDirect3DTexture9* vertexTexture, int entry) {
            return [&, vertexTexture, entry] {
                Constant(context, u::kModelParam, state.model.param[0], state.model.param[1], state.model.param[2],
                         state.model.param[3]);
                pass.BindMap(u::kIndexTexture, state.model.index);
                pass.BindMap(entry, vertexTexture);
            };
        };
        pass.Run(e.velocityFromNoise ? 6 : 10, state.velocity[c], velocityParam, e.velocityInitial,
                 e.velocityVariance, modelInputs(state.model.normal, u::kNormalTexture));
        pass.Run(2, state.position[c], positionParam, e.positionInitial, e.positionVariance,
                 modelInputs(state.model.position, u::kPositionTexture));
    } else {
        pass.Run(6, state.velocity[c], velocityParam, e.velocityInitial, e.velocityVariance);
        pass.Run(0, state.position[c], positionParam, e.positionInitial, e.positionVariance);
    }
    // Example: n = 64, parent x scale 1 and size {0.5, 0.25} give 64 and 32.
    const math::Vector sizeParam{2.0f * static_cast<float>(n) * state.parentScale.x * e.size[0],
                                 2.0f * static_cast<float>(n) * e.size[1], 0, 0};
    pass.Run(e.randomSize ? 12 : 11, state.colourSize, sizeParam, e.colourInitial, e.colourVariance);
    if (e.goalMode >= 1 && e.goalMode <= 4) {
        VertexManagerInterface* manager = Environment::Get().vertexManager;
        // The goal map costs 8 bytes per particle, plus the model's emission textures for goal
        // mode 4. The amount is requested from the vertex manager and added to reserved only when
        // granted.
        const std::int64_t goalBytes =
            std::int64_t{n} * n * 8 + (e.goalMode == 4 ? ModelEmissionBytes(n, ModelVertexCount(e.goalModelName)) : 0);
        if (manager && state.reserved + goalBytes <= INT32_MAX && manager->Reserve(static_cast<std::int32_t>(goalBytes))) {
            state.reserved += goalBytes;
        }
        // The goal is built only when reserved covers the pool's own reservation plus this goal.
        // Example: a reservation of 10000 and n = 64 (goal 32768 bytes) need reserved to reach
        // 42768.
        if (state.reserved >= state.pool.reservation + goalBytes && CreateStateMap(device, n, state.goal)) {
            if (e.goalMode == 4) {
                if (CreateModelTextures(device, e.goalModelName, n, e.modelScale, random, state.goalModel)) {
                    // A model goal reuses position program 2 with zero initial and variance
                    // values.
                    pass.Run(2, state.goal, positionParam, {}, {}, [&] {
                        Constant(context, u::kModelParam, state.goalModel.param[0], state.goalModel.param[1],
                                 state.goalModel.param[2], state.goalModel.param[3]);
                        pass.BindMap(u::kIndexTexture, state.goalModel.index);
                        pass.BindMap(u::kPositionTexture, state.goalModel.position);
                    });
                }
            } else {
                DrawShape(pass, state.goal, e.goalMode, e.goalRadius, e.goalInnerFraction, e.goalAzimuth, e.goalPolar,
                          context);
            }
        }
    }
    // The stream is unbound and point sprites switched off before SavedTargets, scoped in
    // InitialPass, restores the targets.
    device->SetStreamSource(0, nullptr, 0, 0);
    EndPointStates(device);
}

void InitialPass(RenderContext& context, const DrawInfo& info, GpuParticleState& state, Random& random)
{
    {
        // Scoped, so the targets, depth surface and viewport are back before the copies. The
        // copies then save pair 0 into the start maps, which a reset and the update pass read
        // back.
        SavedTargets saved(info.device, false);
        EmissionPasses(context, info, state, random);
    }
    CopySurface(info.device, state.position[0], state.startPosition);
    CopySurface(info.device, state.velocity[0], state.startVelocity);
}

// Reads pair [current] and the start maps, and writes pair [1 - current] through two render
// targets at once in an n x n viewport. The program index adds 1 when not looping and 2 in emitter
// space (coordinate mode 2).
void UpdatePass(RenderContext& context, const DrawInfo& info, GpuParticleState& state, float stepTime)
{
    IDirect3DDevice9* device = info.device;
    const GpuParticleEmitter& e = state.emitter;
    const std::int32_t n = state.pool.n;
    const std::int32_t c = state.current;
    SavedTargets saved(device, true);
    device->SetRenderTarget(0, state.position[1 - c].surface);
    device->SetRenderTarget(1, state.velocity[1 - c].surface);
    device->SetDepthStencilSurface(nullptr);
    const D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(n), static_cast<DWORD>(n), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    const bool emitterSpace = e.coordinateMode == 2;
    context.BindGpuParticleProgram((e.loop ? 0 : 1) + (emitterSpace ? 2 : 0), GpuProgramKind::Update);
    SetPassStates(context, info, 0.0f, 64.0f);
    if (emitterSpace) {
        // In emitter space the update receives the state matrix times the world matrix, transposed
        // into four registers.
        math::Matrix toWorld;
        math::Matrix::Multiply(toWorld, state.matrix, context.world);
        float transposed[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                transposed[row * 4 + column] = toWorld.At(column, row);
            }
        }
        SetGpuConstant(device, context.gpuUniforms[u::kWMatrix], transposed, 4);
    }
    const auto bindMap = [&](int entry, IDirect3DBaseTexture9* texture) {
        BindSampler(device, context.gpuUniforms[entry], texture, D3DTADDRESS_CLAMP, Filter::Point);
    };
    bindMap(u::kUpdatePositionMap, state.position[c].texture);
    bindMap(u::kUpdateVelocityMap, state.velocity[c].texture);
    bindMap(u::kOrigPositionMap, state.startPosition.texture);
    bindMap(u::kOrigVelocityMap, state.startVelocity.texture);
    IDirect3DBaseTexture9* noise = context.gpuPrograms ? context.gpuPrograms->NoiseVolume() : nullptr;
    BindSampler(device, context.gpuUniforms[u::kUpdateNoiseTexture], noise, D3DTADDRESS_WRAP, Filter::Point);
    static const prim::massparticle::Primitive kNoRecord;
    // Without a generation record, a default-constructed Primitive supplies the gravity, factors
    // and alpha used here.
    const prim::massparticle::Primitive& g = state.generation ? *state.generation : kNoRecord;
    Constant(context, u::kElapsedTime, stepTime, stepTime, stepTime, stepTime);
    Constant(context, u::kUpdateTexCenterOffset, 0, 0, 0, 0);
    // Gravity sums the emitter's and the generation's vectors; w carries the generation's gravity
    // factor.
    Constant(context, u::kGravity, e.gravity[0] + g.gravity[0], e.gravity[1] + g.gravity[1],
             e.gravity[2] + g.gravity[2], g.gravityFactor);
    const float deceleration = e.deceleration * g.factors.y;
    Constant(context, u::kDeceleration, deceleration, deceleration, deceleration, deceleration);
    Constant(context, u::kNoiseParam, 1.0f, e.noise284 * g.factors.w, e.noise276, e.noise280 * g.factors.z);
    // Only the first liveCount points are drawn into the new pair.
    DrawPool(device, state, state.liveCount);
    for (int entry : {u::kUpdatePositionMap, u::kUpdateVelocityMap, u::kOrigPositionMap, u::kOrigVelocityMap,
                      u::kUpdateNoiseTexture}) {
        Unbind(device, context.gpuUniforms[entry]);
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    EndPointStates(device);
}

texture::HandleBase* FindParticleTexture(const std::u16string& name)
{
    // An empty name or a missing table gives null, and the draw then uses the default texture.
    HashInterface* names = Environment::Get().textureNames;
    if (!names || name.empty()) {
        return nullptr;
    }
    return reinterpret_cast<texture::HandleBase*>(names->Find(name, 0));
}

// Draws liveCount point sprites from pair [index] with the emitter's depth, blend and alpha-test
// settings. Point scaling is on, with sizes clamped to 0..100.
void DrawPass(RenderContext& context, const DrawInfo& info, GpuParticleState& state, const DrawParams& params,
              std::int32_t index)
{
    IDirect3DDevice9* device = info.device;
    const GpuParticleEmitter& e = state.emitter;
    SetPointStates(device, true, 0.0f, 100.0f);
    context.SetToggle(RenderStateCache::kDepthTest, true);
    context.SetToggle(RenderStateCache::kDepthWrite, e.depthWrite != 0);
    context.SetZFunc(e.depthMode, info);
    context.SetToggle(RenderStateCache::kCulling, true);
    context.SetBlendMode(e.blendMode, info);
    context.SetToggle(RenderStateCache::kAlphaTest, e.alphaTest != 0);
    context.SetAlphaTest(e.alphaTestMode, info, e.alphaReference);
    // The goal program (+1) is used only when a goal mode is set and its map exists; premultiplied
    // alpha adds 2. With a goal, the alpha ramp binds to kPixelAlphaMap instead of kAlphaMap.
    const bool goal = e.goalMode != 0 && state.goal.texture;
    context.BindGpuParticleProgram((goal ? 1 : 0) + (state.premultiplied ? 2 : 0), GpuProgramKind::Draw);
    const std::int32_t* uniforms = context.gpuUniforms;
    if (goal) {
        BindSampler(device, uniforms[u::kPixelAlphaMap], state.alphaRamp, D3DTADDRESS_CLAMP, Filter::Linear);
        BindSampler(device, uniforms[u::kGoalMap], state.goal.texture, D3DTADDRESS_CLAMP, Filter::Point);
        Constant(context, u::kGoalParam, e.goalValues[0], e.goalValues[1], 0, 0);
        Constant(context, u::kGoalPosition, e.goalPosition);
    } else {
        BindSampler(device, uniforms[u::kAlphaMap], state.alphaRamp, D3DTADDRESS_CLAMP, Filter::Linear);
    }
    math::Matrix model;
    // Coordinate modes 0 and 2 draw from identity; every other mode starts from the state matrix.
    // The position offset is then added to row 3, the translation row.
    if (e.coordinateMode != 0 && e.coordinateMode != 2) {
        model = state.matrix;
    } else {
        math::Matrix::MakeIdentity(model);
    }
    model.At(3, 0) += params.positionOffset.x;
    model.At(3, 1) += params.positionOffset.y;
    model.At(3, 2) += params.positionOffset.z;
    math::Matrix viewProjection;
    math::Matrix::Multiply(viewProjection, info.viewMatrix, info.projectionMatrix);
    math::Matrix wvp;
    // Row-vector order: model, then view, then projection.
    math::Matrix::Multiply(wvp, model, viewProjection);
    float transposed[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            transposed[row * 4 + column] = wvp.At(column, row);
        }
    }
    SetGpuConstant(device, uniforms[u::kWVPMatrix], transposed, 4);
    Constant(context, u::kDrawTexCenterOffset, 0, 0, 0, 0);
    BindSampler(device, uniforms[u::kPositionMap], state.position[index].texture, D3DTADDRESS_CLAMP, Filter::Point);
    BindSampler(device, uniforms[u::kVelocityMap], state.velocity[index].texture, D3DTADDRESS_CLAMP, Filter::Point);
    BindSampler(device, uniforms[u::kColorSizeMap], state.colourSize.texture, D3DTADDRESS_CLAMP, Filter::Point);
    BindSampler(device, uniforms[u::kPatternTexture], state.patternRamp, D3DTADDRESS_CLAMP, Filter::Point);
    // The emitter's texture, or the soft dot.
    const std::int32_t textureStage = GpuSamplerNumber(uniforms[u::kParticleTexture]);
    // A found texture binds through its handle and the context's stage-0 slot, then
    // BindGpuParticleTexture. Without one, the default texture goes straight onto the particle
    // sampler's stage.
    if (texture::HandleBase* texture = FindParticleTexture(e.textureName)) {
        texture->Bind(0, info);
        if (context.textureSlots[0]) {
            device->SetTexture(0, context.textureSlots[0]);
        }
        context.BindGpuParticleTexture();
    } else if (textureStage >= 0 && context.gpuPrograms) {
        device->SetTexture(static_cast<DWORD>(textureStage), context.gpuPrograms->DefaultTexture());
    }
    if (textureStage >= 0) {
        const auto stage = static_cast<DWORD>(textureStage);
        // Address modes 0, 1 and 2 select clamp, wrap and mirror, and filter 1 is linear and 0
        // point. Any other value leaves that sampler state as it was.
        if (e.addressMode >= 0 && e.addressMode <= 2) {
            const DWORD address = e.addressMode == 0 ? D3DTADDRESS_CLAMP
                                  : e.addressMode == 1 ? D3DTADDRESS_WRAP
                                                       : D3DTADDRESS_MIRROR;
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
        }
        if (e.filter == 0 || e.filter == 1) {
            const DWORD filter = e.filter == 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
            device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        }
    }
    static const prim::massparticle::Primitive kNoRecord;
    const prim::massparticle::Primitive& g = state.generation ? *state.generation : kNoRecord;
    Constant(context, u::kSizeParam, g.sizeFactor, 1, 0, 0);
    static const math::Vector kWhite{1, 1, 1, 1};
    const math::Vector& slot = state.slotColour ? *state.slotColour : kWhite;
    const float f = e.slotColourFactor;
    const float gAlpha = e.slotAlphaFactor;
    float alpha = g.alpha;
    // For slot modes other than 1, alpha blends from the generation's alpha towards the slot's by
    // the factor. Mode 1 multiplies them, or keeps the generation's alpha when the factor is 0.
    // Example: g.alpha 0.8, slot.w 0.5, factor 0.25 give 0.725, or 0.1 in mode 1.
    if (e.slotAlphaMode != 1) {
        alpha = (1.0f - gAlpha) * g.alpha + slot.w * gAlpha;
    } else if (gAlpha != 0.0f) {
        alpha = gAlpha * slot.w * g.alpha;
    }
    // Each channel blends from the generation colour towards the slot colour by slotColourFactor,
    // then takes the draw's colour scale. Example: 1 and 0.2 with factor 0.5 and scale 1 give 0.6.
    Constant(context, u::kColorScale, (g.colour.x * (1.0f - f) + slot.x * f) * params.colourScale.x,
             (g.colour.y * (1.0f - f) + slot.y * f) * params.colourScale.y,
             (g.colour.z * (1.0f - f) + slot.z * f) * params.colourScale.z, alpha * params.colourScale.w);
    Constant(context, u::kOffsetPosition, g.offset);
    DrawPool(device, state, state.liveCount);
    // The particle texture stage is not unbound here; SavedBindings restores it in
    // DrawMassParticle.
    for (int entry : {u::kPositionMap, u::kVelocityMap, u::kColorSizeMap, u::kAlphaMap, u::kPixelAlphaMap, u::kGoalMap,
                      u::kPatternTexture}) {
        Unbind(device, uniforms[entry]);
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    EndPointStates(device);
}

}  // namespace

void DrawMassParticle(const DrawInfo& info, GpuParticleState& state, const DrawParams& params)
{
    IDirect3DDevice9* device = info.device;
    RenderContext& context = RenderContext::Get();
    if (!device || !context.gpuPrograms) {
        return;
    }
    // A missing capability is reported once per process through the atomic flag. Every call then
    // returns without drawing.
    if (const char* missing = MissingGpuParticleCapability(device)) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            std::fprintf(stderr, "MassParticle emitters draw nothing: the graphics device lacks %s\n", missing);
        }
        return;
    }
    // Device objects are made lazily on the drawing thread. If the point buffer still does not
    // exist, nothing is drawn.
    if (!state.indexVertices) {
        state.CreateDeviceObjects(device);
        if (!state.indexVertices) {
            return;
        }
    }
    context.device = device;
    // The passes bind maps and set sampler states on stages of their own, vertex stages too.
    SavedBindings saved;
    // Pixel stages 0 to 7 and four vertex texture samplers.
    saved.Save(device, {0, 1, 2, 3, 4, 5, 6, 7, D3DVERTEXTEXTURESAMPLER0, D3DVERTEXTEXTURESAMPLER0 + 1,
                        D3DVERTEXTEXTURESAMPLER0 + 2, D3DVERTEXTEXTURESAMPLER3});
    // exchange reads and clears the flag in one step, so a reset marked meanwhile is not lost. A
    // reset before initialisation is consumed with no copy, since the initial pass writes the
    // start state itself.
    if (state.resetPending.exchange(false) && state.initialised) {
        CopySurface(device, state.startPosition, state.position[0]);
        CopySurface(device, state.startVelocity, state.velocity[0]);
        state.current = 0;
    }
    // The first call initialises and updates with zero step time. Without a generation record the
    // step time is also 0.
    float stepTime = state.generation ? state.generation->stepRate : 0.0f;
    if (!state.initialised) {
        Random random;
        // Without a fixed seed, the state's address seeds the random, so separate nodes emit
        // differently.
        random.Seed(state.useSeed ? state.seed
                                  : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&state)));
        InitialPass(context, info, state, random);
        state.initialised = 1;
        stepTime = 0.0f;
    }
    state.liveCount = GpuParticleLiveCount(state.pool, state.generation ? state.generation->stepCountFactor : 0.0f);
    // Taken before the flip, so the draw reads the pair the update read, not the one it just
    // wrote.
    std::int32_t index = state.current;
    if (state.stepped) {
        UpdatePass(context, info, state, stepTime);
        state.stepped = 0;
        state.current = 1 - state.current;
    }
    DrawPass(context, info, state, params, index);
    saved.Restore();
    // After the saved samplers are restored, depth testing is forced on and the world matrix
    // reset. The dirty bit makes the context resend matrices for later draws.
    context.SetToggle(RenderStateCache::kDepthTest, true);
    math::Matrix::MakeIdentity(context.world);
    context.dirtyBits |= dirty::kMatrices;
}

}  // namespace pfx

