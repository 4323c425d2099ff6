/*
 * Process-wide D3D9 drawing state for effects: shader program tables, the world/view/projection
 * and skinning matrices, material, light and fog values, texture slots, and the record of which
 * program is bound. A draw starts with ApplyDefaultStates, which saves the host's render states,
 * begins the draw and sets defaults. Setters then change values and raise dirty bits.
 * ApplyTableProgram or ApplySkinnedModelProgram uploads only the dirty constants the chosen
 * program declares and rebinds shaders only when the mode, group or flags changed.
 * RestoreRenderStates ends the draw. CreateShaderPrograms needs a device before any program can
 * bind.
 */
#include "effect/runtime/render/RenderContext.h"

#include <algorithm>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/Statistics.h"
#include "effect/runtime/render/GpuParticlePrograms.h"
#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

// The states SaveRenderStates reads and RestoreRenderStates writes back, in this order.
constexpr D3DRENDERSTATETYPE kSavedStateTypes[RenderContext::kSavedStates] = {
    D3DRS_ZFUNC,        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,        D3DRS_DESTBLEND, D3DRS_CULLMODE,
    D3DRS_ZENABLE,      D3DRS_ZWRITEENABLE,     D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC, D3DRS_ALPHAREF,
};

// Clip space to texture space: x and y from -1..1 to 0..1, y downwards.
const float kClipToTexture[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};

// Transpose works in place, so this helper copies first. Every matrix upload below goes through
// it, so registers always receive the transpose of the stored matrix.
math::Matrix Transposed(const math::Matrix& matrix)
{
    math::Matrix copy = matrix;
    math::Matrix::Transpose(copy);
    return copy;
}

}  // namespace

RenderContext::RenderContext() = default;

RenderContext::~RenderContext() = default;

// A function-local static: one instance, built on first call with thread-safe initialisation.
RenderContext& RenderContext::Get()
{
    static RenderContext context;
    return context;
}

// Clears values only; the program tables and deviceObjects are left alone.
void RenderContext::ResetValues()
{
    for (std::uint32_t& state : savedStates) {
        state = 0;
    }
    programFlags = 0;
    // 128 and the group value 6 below lie just outside the valid flag words and groups, and rebind
    // is 1. Together these force the first ApplyProgram to bind.
    boundFlags = 128;
    flagMask = 0xFFFFFFFFu;
    math::Matrix::MakeIdentity(projection);
    math::Matrix::MakeIdentity(view);
    math::Matrix::MakeIdentity(world);
    for (math::Matrix& joint : jointPalette) {
        math::Matrix::MakeIdentity(joint);
    }
    bindShapeMatrix = nullptr;
    jointPaletteSource = nullptr;
    modelMatrix = nullptr;
    jointCount = kJoints;
    diffuseColor = {1, 1, 1, 1};
    emissionColor = {0, 0, 0, 0};
    specularColorAndPow = {1, 1, 1, 1};
    colorScale = {1, 1, 1, 1};
    offsetPosition = {0, 0, 0, 0};
    lightDirection = {0, -1, 0, 0};
    lightColor = {0.7f, 0.7f, 0.7f, 0};
    ambientLightColor = {0, 0, 0, 0};
    programGroup = 0;
    boundGroup = 6;
    texture0Scroll = {0, 0, 0, 1};
    texture1Scroll = {0, 0, 0, 1};
    cameraDir = {0.57f, 0.57f, 0.57f, 0};
    softThreshold = 1.0f;
    modelVertexCount = 0.0f;
    pointSpriteScale = 0.0f;
    fogColor = {0, 0, 0, 0};
    fogRange[0] = fogRange[1] = fogRange[2] = 0.0f;
    fogRange[3] = 1.0f;
    emitterFogFactor = 0.0f;
    // With every bit dirty, the next apply uploads every constant the program declares.
    dirtyBits = dirty::kAll;
    device = nullptr;
    for (IDirect3DBaseTexture9*& slot : textureSlots) {
        slot = nullptr;
    }
    rebind = 1;
    boundMode = ProgramMode::None;
    cache = RenderStateCache{};
}

void RenderContext::Reset()
{
    // Programs are released before the values are reset, while their objects still exist.
    ReleaseShaderPrograms();
    ResetValues();
    deviceObjects = false;
}

// Returns false and keeps the current programs when there is no device. Existing table objects are
// reused; only their contents are released and rebuilt.
bool RenderContext::CreateShaderPrograms(IDirect3DDevice9* targetDevice)
{
    if (!targetDevice) {
        return false;
    }
    ReleaseShaderPrograms();
    if (!programs) {
        programs = std::make_unique<ShaderProgramTable>();
    }
    programs->Defer(targetDevice);
    if (!gpuPrograms) {
        gpuPrograms = std::make_unique<GpuParticlePrograms>();
    }
    gpuPrograms->Create(targetDevice);
    return true;
}

void RenderContext::ReleaseShaderPrograms()
{
    if (programs) {
        programs->Release();
        programs->entries.fill(nullptr);
    }
    if (gpuPrograms) {
        gpuPrograms->Release();
    }
    // With this null, BindGpuParticleTexture does nothing until a GPU particle program is bound
    // again.
    gpuUniforms = nullptr;
}

// Binds shaders directly, outside ApplyProgram's change check. Setting boundMode to GpuParticle
// makes the next Table or SkinnedModel apply see a mode change and rebind.
void RenderContext::BindGpuParticleProgram(int index, GpuProgramKind kind)
{
    if (!gpuPrograms || !device) {
        return;
    }
    const GpuParticleProgram& program = gpuPrograms->Program(kind, index);
    gpuUniforms = gpuPrograms->Uniforms(kind, index);
    program.Realize();
    device->SetVertexDeclaration(program.declaration);
    device->SetVertexShader(program.vertexShader);
    device->SetPixelShader(program.pixelShader);
    boundMode = ProgramMode::GpuParticle;
}

// Depends on the uniforms from the last BindGpuParticleProgram. A negative sampler number leaves
// every texture stage unchanged.
void RenderContext::BindGpuParticleTexture()
{
    if (!device || !gpuUniforms) {
        return;
    }
    const std::int32_t stage = GpuSamplerNumber(gpuUniforms[gpu_uniform::kParticleTexture]);
    if (stage >= 0) {
        device->SetTexture(static_cast<DWORD>(stage), textureSlots[0]);
    }
}

void RenderContext::BeginDraw(const DrawInfo& info)
{
    math::Matrix::MakeIdentity(world);
    device = info.device;
    rebind = 1;
    D3DVIEWPORT9 viewport{};
    if (device) {
        device->GetViewport(&viewport);
    }
    // For example, a viewport 720 pixels high gives 1440. Without a device the viewport stays
    // zeroed, so the scale is 0.
    pointSpriteScale = static_cast<float>(viewport.Height) * 2.0f;
    dirtyBits = dirty::kAll;
}

void RenderContext::SaveRenderStates(const DrawInfo& info)
{
    // Reads exactly the states in kSavedStateTypes, in order. Without a device every saved value
    // is 0.
    for (int i = 0; i < kSavedStates; ++i) {
        DWORD value = 0;
        if (info.device) {
            info.device->GetRenderState(kSavedStateTypes[i], &value);
        }
        savedStates[i] = value;
    }
    savedBindings.Save(info.device, {0, 1, 2});
    if (info.platformHook) {
        info.platformHook->Notify(2, info);
    }
}

void RenderContext::RestoreRenderStates(const DrawInfo& info)
{
    // Without a device nothing is written back, including the saved bindings.
    if (!info.device) {
        return;
    }
    for (int i = 0; i < kSavedStates; ++i) {
        info.device->SetRenderState(kSavedStateTypes[i], savedStates[i]);
    }
    savedBindings.Restore();
}

void RenderContext::ApplyDefaultStates(const DrawInfo& info)
{
    // Saving comes first so the stored values are the host's, not the defaults set below.
    SaveRenderStates(info);
    BeginDraw(info);
    view = info.viewMatrix;
    projection = info.projectionMatrix;
    dirtyBits |= dirty::kMatrices;
    // Matrices are still recorded without a device; only the device state changes are skipped.
    if (!device) {
        return;
    }
    SetState(D3DRS_CULLMODE, D3DCULL_CW);
    SetState(D3DRS_ZENABLE, TRUE);
    SetState(D3DRS_ZWRITEENABLE, FALSE);
    SetState(D3DRS_ALPHATESTENABLE, FALSE);
    // Records in the cache that culling and depth test are now on, matching the states set just
    // above.
    cache.toggles = RenderStateCache::kCulling | RenderStateCache::kDepthTest;
    SetZFuncLessEqual(info, true);
    SetBlendOpaque(info, true);
    SetAlphaTestLessEqual(info, 0.0f, true);
    for (std::int32_t stage = 0; stage < 2; ++stage) {
        SetSamplerAddress(stage, 1, true);
        SetSamplerLinear(stage, info, true);
    }
}

// The low bits of the register code give the first register. The pixel-side bit is tested first,
// so it wins if both bits are set. A code with neither side bit returns true without sending
// anything.
bool RenderContext::Upload(const ShaderProgram& program, ShaderConstant constant, const float* values,
                           unsigned registers)
{
    const std::uint32_t code = program.Register(constant);
    if (code == kConstantAbsent) {
        return false;
    }
    const UINT first = code & kConstantRegisterMask;
    if (code & kConstantPixelSide) {
        device->SetPixelShaderConstantF(first, values, registers);
    } else if (code & kConstantVertexSide) {
        device->SetVertexShaderConstantF(first, values, registers);
    }
    return true;
}

void RenderContext::UploadMatrices(const ShaderProgram& program, ProgramMode mode)
{
    math::Matrix w = world;
    // Skinned drawing keeps the model matrix out of this chain and uploads it on its own as
    // ModelMatrix below.
    if (modelMatrix && mode != ProgramMode::SkinnedModel) {
        math::Matrix::Multiply(w, *modelMatrix, world);
    }
    math::Matrix wv;
    math::Matrix::MultiplyTo(wv, w, view);
    math::Matrix wvp;
    math::Matrix::MultiplyTo(wvp, wv, projection);
    // 8 and 32 are kFlagSoft and kFlagDepthReconstruction. Only those programs receive the
    // clip-to-texture matrix and the inverse projection.
    if (programFlags & (8u | 32u)) {
        math::Matrix clipToTexture;
        std::copy(std::begin(kClipToTexture), std::end(kClipToTexture), clipToTexture.m);
        math::Matrix wvpt;
        math::Matrix::MultiplyTo(wvpt, wvp, clipToTexture);
        math::Matrix inverseProjection = projection;
        math::Matrix::Inverse(inverseProjection);
        Upload(program, ShaderConstant::WorldViewProjTexMatrix, Transposed(wvpt).m, 4);
        Upload(program, ShaderConstant::InverseProjMatrix, Transposed(inverseProjection).m, 4);
    }
    Upload(program, ShaderConstant::WorldViewMatrix, Transposed(wv).m, 4);
    Upload(program, ShaderConstant::WorldViewProjMatrix, Transposed(wvp).m, 4);
    if (mode == ProgramMode::SkinnedModel) {
        // Unlike Upload, this sends only vertex-side registers and silently skips pixel-side
        // declarations.
        auto vertexOnly = [&](ShaderConstant constant, const float* values, unsigned registers) {
            if (program.Register(constant) != kConstantAbsent && (program.Register(constant) & kConstantVertexSide)) {
                device->SetVertexShaderConstantF(program.Register(constant) & kConstantRegisterMask, values, registers);
            }
        };
        if (bindShapeMatrix) {
            vertexOnly(ShaderConstant::BindShapeMatrix, bindShapeMatrix->m, 4);
        }
        if (jointPaletteSource) {
            // Every joint the model uses, four registers each (at most 32 joints, 128 registers).
            const std::int32_t joints = std::clamp(jointCount, 0, kJoints);
            vertexOnly(ShaderConstant::JointMatrices, jointPaletteSource->m, static_cast<unsigned>(joints) * 4);
        }
        if (modelMatrix) {
            vertexOnly(ShaderConstant::ModelMatrix, modelMatrix->m, 4);
        }
        Upload(program, ShaderConstant::WorldMatrix, Transposed(world).m, 4);
        Upload(program, ShaderConstant::ProjMatrix, Transposed(projection).m, 4);
        Upload(program, ShaderConstant::ViewMatrix, Transposed(view).m, 4);
    }
}

void RenderContext::ApplyProgram(const ShaderProgram* program, ProgramMode mode)
{
    if (!device) {
        return;
    }
    // Texture stages are set on every call, even when the program binding is skipped below.
    for (int stage = 0; stage < kTextureSlotCount; ++stage) {
        device->SetTexture(static_cast<DWORD>(stage), textureSlots[stage]);
    }
    if (program) {
        if (dirtyBits & dirty::kMatrices) {
            UploadMatrices(*program, mode);
        }
        // The matrix bit is cleared even when program is null or declares no matrix.
        dirtyBits &= ~dirty::kMatrices;
        // A dirty bit is cleared only when the program declares the constant. A value the current
        // program ignores stays dirty and reaches the next program that uses it.
        auto vector = [&](std::uint32_t bit, ShaderConstant constant, const math::Vector& value) {
            if ((dirtyBits & bit) && Upload(*program, constant, &value.x)) {
                dirtyBits &= ~bit;
            }
        };
        if (dirtyBits & dirty::kLightDir) {
            // A direction: the view's translation row does not count.
            const float d[3] = {-lightDirection.x, -lightDirection.y, -lightDirection.z};
            math::Vector toLight;
            toLight.x = d[0] * view.At(0, 0) + d[1] * view.At(1, 0) + d[2] * view.At(2, 0);
            toLight.y = d[0] * view.At(0, 1) + d[1] * view.At(1, 1) + d[2] * view.At(2, 1);
            toLight.z = d[0] * view.At(0, 2) + d[1] * view.At(1, 2) + d[2] * view.At(2, 2);
            toLight.w = 0.0f;
            vector(dirty::kLightDir, ShaderConstant::LightDir, toLight);
        }
        vector(dirty::kDiffuseColor, ShaderConstant::DiffuseColor, diffuseColor);
        vector(dirty::kEmissionColor, ShaderConstant::EmissionColor, emissionColor);
        vector(dirty::kSpecularColorAndPow, ShaderConstant::SpecularColorAndPow, specularColorAndPow);
        vector(dirty::kColorScale, ShaderConstant::ColorScale, colorScale);
        vector(dirty::kOffsetPosition, ShaderConstant::OffsetPosition, offsetPosition);
        vector(dirty::kLightColor, ShaderConstant::LightColor, lightColor);
        vector(dirty::kAmbientLightColor, ShaderConstant::AmbientLightColor, ambientLightColor);
        vector(dirty::kTexture0Scroll, ShaderConstant::Texture0Scroll, texture0Scroll);
        vector(dirty::kTexture1Scroll, ShaderConstant::Texture1Scroll, texture1Scroll);
        vector(dirty::kCameraDir, ShaderConstant::CameraDir, cameraDir);
        vector(dirty::kSoftThreshold, ShaderConstant::SoftThreshold,
               math::Vector{softThreshold, softThreshold, softThreshold, softThreshold});
        if (dirtyBits & dirty::kPointSpriteScale) {
            const math::Vector count{modelVertexCount, modelVertexCount, modelVertexCount, modelVertexCount};
            const math::Vector scale{pointSpriteScale, pointSpriteScale, pointSpriteScale, pointSpriteScale};
            const bool countDeclared = Upload(*program, ShaderConstant::ModelVertexCount, &count.x);
            const bool scaleDeclared = Upload(*program, ShaderConstant::PointSpriteScale, &scale.x);
            // The vertex count and the scale share one bit, so declaring either one clears it.
            if (countDeclared || scaleDeclared) {
                dirtyBits &= ~dirty::kPointSpriteScale;
            }
        }
        vector(dirty::kFogColor, ShaderConstant::FogColor, fogColor);
        if (dirtyBits & (dirty::kFogRange | dirty::kFogFactor)) {
            // The ramp runs from R (factor 1) to Q (factor 0); a smaller emitter factor moves both
            // ends further by (1 - e) of the ramp's length.
            const float a = fogRange[0];
            const float b = fogRange[1];
            const float c = fogRange[2];
            const float d = fogRange[3];
            const float e = emitterFogFactor;
            // Worked example: a=0, b=1, c=10, d=100, e=1 gives p=0, q=100, r=10, and area =
            // (100/90, -1/90), which maps depth 10 to 1 and depth 100 to 0. With e=0.5, p becomes
            // 45, so q=145 and r=55.
            const float p = (1.0f - e) * (b - a) * (d - c);
            const float q = d + p - (1.0f - b) * (d - c);
            const float r = c + p + a * (d - c);
            const math::Vector area{q / (q - r), -1.0f / (q - r), 0.0f, 0.0f};
            if (Upload(*program, ShaderConstant::FogArea, &area.x)) {
                dirtyBits &= ~(dirty::kFogRange | dirty::kFogFactor);
            }
        }
    }
    const auto flags = programFlags;
    // Skips the shader bind when nothing that selects a program has changed. Constants were
    // already uploaded above either way.
    if (!rebind && boundFlags == flags && boundGroup == programGroup && boundMode == mode) {
        return;
    }
    boundMode = mode;
    boundFlags = flags;
    boundGroup = programGroup;
    rebind = 0;
    if (program) {
        program->Realize();
    }
    // A null program binds null declaration and shaders.
    device->SetVertexDeclaration(program ? program->declaration : nullptr);
    device->SetVertexShader(program ? program->vertexShader : nullptr);
    device->SetPixelShader(program ? program->pixelShader : nullptr);
    Statistic(kProgramsBound).fetch_add(1, std::memory_order_relaxed);
}

void RenderContext::ApplyTableProgram()
{
    // A missing table or flag combination gives null, which ApplyProgram binds as no shaders.
    const ShaderProgram* program =
        programs ? programs->Find(programGroup, static_cast<int>(programFlags)) : nullptr;
    ApplyProgram(program, ProgramMode::Table);
}

void RenderContext::ApplySkinnedModelProgram()
{
    const ShaderProgram* program = nullptr;
    if (programs) {
        // Slot 0 decides between the textured and untextured skinned program.
        program = textureSlots[0] ? &programs->SkinnedTextured() : &programs->Skinned();
    }
    // Binds here as well because ApplyProgram skips binding when mode, group and flags are
    // unchanged, which would otherwise miss a switch between the two skinned variants.
    if (device && program) {
        program->Realize();
        device->SetVertexDeclaration(program->declaration);
        device->SetVertexShader(program->vertexShader);
        device->SetPixelShader(program->pixelShader);
    }
    ApplyProgram(program, ProgramMode::SkinnedModel);
}

void RenderContext::ResetMaterialColors()
{
    diffuseColor = {1, 1, 1, 1};
    colorScale = {1, 1, 1, 1};
    // Sets the offset with w = 1 and marks all three values for upload.
    offsetPosition = {0, 0, 0, 1};
    dirtyBits |= dirty::kDiffuseColor | dirty::kColorScale | dirty::kOffsetPosition;
}

void RenderContext::SetFogColor(const math::Vector& color)
{
    fogColor = color;
    dirtyBits |= dirty::kFogColor;
}

// Reads exactly four floats from range. Only kFogRange is raised here; the emitter factor has its
// own bit.
void RenderContext::SetFogRange(const float range[4])
{
    for (int i = 0; i < 4; ++i) {
        fogRange[i] = range[i];
    }
    dirtyBits |= dirty::kFogRange;
}


}  // namespace pfx
