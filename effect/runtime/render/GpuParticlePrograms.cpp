/*
 * Builds and owns the GPU-particle shader set. Once per process each program's source becomes
 * vertex and pixel bytecode, and every uniform name is resolved to a packed code through the D3DX
 * constant tables. Create copies those codes into the per-program tables and leaves each program's
 * shaders and declaration owed until Realize runs at its first bind; the noise volume and default
 * texture are likewise made on their first request. Release drops all device objects, and
 * SetGpuConstant and GpuSamplerNumber turn packed codes back into register writes and sampler
 * numbers.
 */
#include "effect/runtime/render/GpuParticlePrograms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "effect/runtime/render/GpuParticleTextures.h"
#include "effect/runtime/render/RenderContext.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/ShaderCode.h"

namespace pfx {

// Shared by every instance; only NoiseVolume reads them, when it makes a volume.
bool GpuParticlePrograms::useSeedOverride = false;
std::uint32_t GpuParticlePrograms::seedOverride = 0;

namespace {

// Constant and Register use a pixel constant's register index, Sampler and PixelSampler the pixel
// sampler index, and the two Vertex entries do the same in the vertex table.
enum class Entry { Constant, Sampler, Register, VertexConstant, VertexSampler, PixelSampler };

struct UniformName {
    const char* name;
    Entry entry;
};

// Order matches gpu_uniform::Emission. A name listed twice, such as $u_Time at 0 and 9, looks up
// the same constant, so both slots get the same code.
constexpr UniformName kEmission[kGpuEmissionUniforms] = {
    {"$u_Time", Entry::Constant},           {"$u_NoiseUVOffset", Entry::Constant},
    {"$u_WParam", Entry::Constant},         {"$u_InitialValue", Entry::Constant},
    {"$u_VarianceScalar", Entry::Constant}, {"$u_NoiseScalar", Entry::Constant},
    {"$u_NoiseOffset", Entry::Constant},    {"$u_NoiseTexture", Entry::Sampler},
    {"$u_ShapeTexture", Entry::Sampler},    {"$u_Time", Entry::Constant},
    {"$u_NoiseUVOffset", Entry::Constant},  {"$u_NoiseTexture", Entry::Sampler},
    {"$u_Radius", Entry::Constant},         {"$u_Angle", Entry::Constant},
    {"$u_ModelParam", Entry::Constant},     {"$u_IndexTexture", Entry::Register},
    {"$u_MeasureTexture", Entry::Register}, {"$u_PositionTexture", Entry::Register},
    {"$u_NormalTexture", Entry::Register},
};

constexpr UniformName kUpdate[kGpuUpdateUniforms] = {
    {"$u_ElapsedTime", Entry::Constant},  {"$u_TexCenterOffset", Entry::Constant},
    {"$u_Deceleration", Entry::Constant}, {"$u_NoiseParam", Entry::Constant},
    {"$u_PositionMap", Entry::Sampler},   {"$u_VelocityMap", Entry::Sampler},
    {"$u_NoiseTexture", Entry::Sampler},  {"$u_Gravity", Entry::Constant},
    {"$u_WMatrix", Entry::Constant},      {"$u_OrigPositionMap", Entry::Sampler},
    {"$u_OrigVelocityMap", Entry::Sampler},
};

// $u_AlphaMap appears as a vertex and a pixel sampler; each draw program declares it on one side
// only, so the other slot comes out absent.
constexpr UniformName kDraw[kGpuDrawUniforms] = {
    {"$u_WVPMatrix", Entry::VertexConstant},     {"$u_TexCenterOffset", Entry::VertexConstant},
    {"$u_PositionMap", Entry::VertexSampler},    {"$u_VelocityMap", Entry::VertexSampler},
    {"$u_ColorSizeMap", Entry::VertexSampler},   {"$u_AlphaMap", Entry::VertexSampler},
    {"$u_AlphaMap", Entry::PixelSampler},        {"$u_SizeParam", Entry::VertexConstant},
    {"$u_ColorScale", Entry::VertexConstant},    {"$u_OffsetPosition", Entry::VertexConstant},
    {"$u_ParticleTexture", Entry::PixelSampler}, {"$u_PatternTexture", Entry::PixelSampler},
    {"$u_GoalMap", Entry::VertexSampler},        {"$u_GoalParam", Entry::VertexConstant},
    {"$u_GoalPosition", Entry::VertexConstant},
};

// Same bits as kGpuUniformMask: a register field of all ones marks a constant the program lacks,
// which SetGpuConstant tests for.
constexpr std::uint32_t kAbsentRegister = 0x3FFFFFFFu;

// Packs one uniform as its side bit ORed with the register or sampler number. A missing table,
// name or description gives kAbsentRegister on that side for constants and kGpuSamplerAbsent for
// samplers.
std::int32_t Encode(ID3DXConstantTable* vertexTable, ID3DXConstantTable* pixelTable, const UniformName& uniform)
{
    const auto word = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    switch (uniform.entry) {
    case Entry::Constant:
    case Entry::Register: {
        const D3DXHANDLE handle = pixelTable ? pixelTable->GetConstantByName(nullptr, uniform.name) : nullptr;
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        if (!handle || FAILED(pixelTable->GetConstantDesc(handle, &desc, &count))) {
            return word(kAbsentRegister | kGpuPixelSide);
        }
        return word((desc.RegisterIndex & kGpuUniformMask) | kGpuPixelSide);
    }
    case Entry::Sampler:
    case Entry::PixelSampler: {
        const D3DXHANDLE handle = pixelTable ? pixelTable->GetConstantByName(nullptr, uniform.name) : nullptr;
        const UINT index = handle ? pixelTable->GetSamplerIndex(handle) : static_cast<UINT>(-1);
        return index == static_cast<UINT>(-1) ? kGpuSamplerAbsent : word((index & kGpuUniformMask) | kGpuPixelSide);
    }
    case Entry::VertexConstant: {
        const D3DXHANDLE handle = vertexTable ? vertexTable->GetConstantByName(nullptr, uniform.name) : nullptr;
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        if (!handle || FAILED(vertexTable->GetConstantDesc(handle, &desc, &count))) {
            return word(kAbsentRegister | kGpuVertexSide);
        }
        return word((desc.RegisterIndex & kGpuUniformMask) | kGpuVertexSide);
    }
    case Entry::VertexSampler: {
        const D3DXHANDLE handle = vertexTable ? vertexTable->GetConstantByName(nullptr, uniform.name) : nullptr;
        const UINT index = handle ? vertexTable->GetSamplerIndex(handle) : static_cast<UINT>(-1);
        // For vertex index 2, (2 | kGpuVertexSide) + D3DVERTEXTEXTURESAMPLER0 leaves 257 + 2 = 259
        // in the low bits, which GpuSamplerNumber returns; only two index bits are kept.
        return index == static_cast<UINT>(-1) ? kGpuSamplerAbsent
                                              : word(((index & 3u) | kGpuVertexSide) + D3DVERTEXTEXTURESAMPLER0);
    }
    }
    return kGpuSamplerAbsent;
}

// The uniform array is sized for the largest kind; only the first UniformCount(kind) entries are
// filled.
struct ProgramCode {
    GpuProgramKind kind;
    int index;
    std::vector<DWORD> vertex;
    std::vector<DWORD> pixel;
    std::array<std::int32_t, kGpuEmissionUniforms> uniforms{};
};

// One float2 texture-coordinate stream at offset 0, the inTexCoord0 input every generated program
// reads.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

void EncodeUniforms(const DWORD* vertexCode, const DWORD* pixelCode, GpuProgramKind kind, std::int32_t* uniforms);

// Made once per process with its uniform tables, like code compiled into the program.
const std::vector<ProgramCode>& GpuProgramCode()
{
    // A function-local static: built on the first call and never changed afterwards, so the
    // bytecode pointers Create stores as owed code stay valid.
    static const std::vector<ProgramCode> code = [] {
        std::vector<ProgramCode> all;
        const struct {
            GpuProgramKind kind;
            int count;
        } kinds[] = {{GpuProgramKind::Emission, kGpuEmissionPrograms},
                     {GpuProgramKind::Update, kGpuUpdatePrograms},
                     {GpuProgramKind::Draw, kGpuDrawPrograms}};
        // Emission programs come first, then update, then draw; the index counts within each kind,
        // as Program and Uniforms expect.
        for (const auto& k : kinds) {
            for (int i = 0; i < k.count; ++i) {
                const ShaderSource source = GpuParticleProgramSource(k.kind, i);
                // The reference is used before the next emplace_back, which may move earlier
                // entries.
                ProgramCode& code = all.emplace_back(ProgramCode{
                    k.kind, i, Host::MakeShaderCode(Host::kVertexShaderVersion3, source.vertex),
                    Host::MakeShaderCode(Host::kPixelShaderVersion3, source.pixel), {}});
                EncodeUniforms(code.vertex.data(), code.pixel.data(), k.kind, code.uniforms.data());
            }
        }
        return all;
    }();
    return code;
}

// Releases and nulls the pointer, so calling it twice or on null does nothing.
template <typename T>
void ReleaseOne(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Reads the constant tables back out of the bytecode and releases them after encoding. If a table
// can't be had its pointer stays null and every code drawn from it comes out absent.
void EncodeUniforms(const DWORD* vertexCode, const DWORD* pixelCode, GpuProgramKind kind, std::int32_t* uniforms)
{
    ID3DXConstantTable* vertexTable = nullptr;
    ID3DXConstantTable* pixelTable = nullptr;
    D3DXGetShaderConstantTable(vertexCode, &vertexTable);
    D3DXGetShaderConstantTable(pixelCode, &pixelTable);
    const UniformName* names = kind == GpuProgramKind::Emission ? kEmission
                               : kind == GpuProgramKind::Update ? kUpdate
                                                                : kDraw;
    for (int i = 0; i < GpuParticlePrograms::UniformCount(kind); ++i) {
        uniforms[i] = Encode(vertexTable, pixelTable, names[i]);
    }
    ReleaseOne(vertexTable);
    ReleaseOne(pixelTable);
}

}  // namespace

// pendingDevice is cleared before creating, so later calls return at once; the creation results
// are not checked.
void GpuParticleProgram::Realize() const
{
    if (!pendingDevice) {
        return;
    }
    IDirect3DDevice9* device = pendingDevice;
    pendingDevice = nullptr;
    device->CreateVertexShader(pendingVertex, &vertexShader);
    device->CreatePixelShader(pendingPixel, &pixelShader);
    device->CreateVertexDeclaration(kElements, &declaration);
}

GpuParticlePrograms::~GpuParticlePrograms() { Release(); }

int GpuParticlePrograms::UniformCount(GpuProgramKind kind)
{
    switch (kind) {
    case GpuProgramKind::Emission: return kGpuEmissionUniforms;
    case GpuProgramKind::Update: return kGpuUpdateUniforms;
    case GpuProgramKind::Draw: return kGpuDrawUniforms;
    }
    return 0;
}

// index is not range-checked; any kind other than Emission or Update selects the draw array.
const GpuParticleProgram& GpuParticlePrograms::Program(GpuProgramKind kind, int index) const
{
    switch (kind) {
    case GpuProgramKind::Emission: return emission_[static_cast<std::size_t>(index)];
    case GpuProgramKind::Update: return update_[static_cast<std::size_t>(index)];
    default: return draw_[static_cast<std::size_t>(index)];
    }
}

const std::int32_t* GpuParticlePrograms::Uniforms(GpuProgramKind kind, int index) const
{
    switch (kind) {
    case GpuProgramKind::Emission: return emissionUniforms_[static_cast<std::size_t>(index)].data();
    case GpuProgramKind::Update: return updateUniforms_[static_cast<std::size_t>(index)].data();
    default: return drawUniforms_[static_cast<std::size_t>(index)].data();
    }
}

// Release runs first, so a second Create drops the previous objects; with a null device the set
// stays empty and both texture getters return null.
void GpuParticlePrograms::Create(IDirect3DDevice9* device)
{
    Release();
    if (!device) {
        return;
    }
    textureDevice_ = device;
    noiseOwed_ = dotOwed_ = true;
    for (const ProgramCode& code : GpuProgramCode()) {
        // The accessors return const references to non-const members, so writing through
        // const_cast is defined.
        auto& program = const_cast<GpuParticleProgram&>(Program(code.kind, code.index));
        auto* uniforms = const_cast<std::int32_t*>(Uniforms(code.kind, code.index));
        std::copy_n(code.uniforms.data(), UniformCount(code.kind), uniforms);
        program.pendingDevice = device;
        program.pendingVertex = code.vertex.data();
        program.pendingPixel = code.pixel.data();
    }
}

// The owed flag is cleared before the attempt, so a failed creation is not retried and null comes
// back until the next Create.
IDirect3DVolumeTexture9* GpuParticlePrograms::NoiseVolume()
{
    if (!noiseOwed_) {
        return noiseVolume_;
    }
    noiseOwed_ = false;
    if (SUCCEEDED(textureDevice_->CreateVolumeTexture(kNoiseVolumeSide, kNoiseVolumeSide, kNoiseVolumeSide, 1, 0,
                                                      D3DFMT_L8, D3DPOOL_MANAGED, &noiseVolume_, nullptr))) {
        // Without the override the seed is the low 32 bits of the texture's address, so the noise
        // can differ from run to run.
        const auto identity = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(noiseVolume_));
        const std::vector<std::uint8_t> texels = NoiseVolumeTexels(useSeedOverride ? seedOverride : identity);
        D3DLOCKED_BOX box{};
        if (SUCCEEDED(noiseVolume_->LockBox(0, &box, nullptr, 0))) {
            // Copied row by row because RowPitch and SlicePitch may exceed the packed size; each
            // source row is kNoiseVolumeSide one-byte L8 texels starting at (z * side + y) * side.
            for (int z = 0; z < kNoiseVolumeSide; ++z) {
                for (int y = 0; y < kNoiseVolumeSide; ++y) {
                    std::memcpy(static_cast<std::uint8_t*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch,
                                texels.data() + (z * kNoiseVolumeSide + y) * kNoiseVolumeSide, kNoiseVolumeSide);
                }
            }
            noiseVolume_->UnlockBox(0);
        }
    }
    return noiseVolume_;
}

IDirect3DTexture9* GpuParticlePrograms::DefaultTexture()
{
    if (!dotOwed_) {
        return defaultTexture_;
    }
    dotOwed_ = false;
    if (SUCCEEDED(textureDevice_->CreateTexture(kParticleDotSide, kParticleDotSide, 1, 0, D3DFMT_A8R8G8B8,
                                                D3DPOOL_MANAGED, &defaultTexture_, nullptr))) {
        const std::vector<std::uint32_t> texels = ParticleDotTexels();
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(defaultTexture_->LockRect(0, &locked, nullptr, 0))) {
            for (int y = 0; y < kParticleDotSide; ++y) {
                // Each row is kParticleDotSide four-byte texels, copied to the locked pitch.
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                            texels.data() + y * kParticleDotSide, kParticleDotSide * 4);
            }
            defaultTexture_->UnlockRect(0);
        }
    }
    return defaultTexture_;
}

// Creates the device objects at once and re-encodes the uniform table from this code; clearing
// pendingDevice keeps a later Realize from creating them again.
void GpuParticlePrograms::CreateProgram(IDirect3DDevice9* device, const DWORD* vertexCode, const DWORD* pixelCode,
                                        GpuProgramKind kind, int index)
{
    auto& program = const_cast<GpuParticleProgram&>(Program(kind, index));
    auto* uniforms = const_cast<std::int32_t*>(Uniforms(kind, index));
    program.pendingDevice = nullptr;
    device->CreateVertexShader(vertexCode, &program.vertexShader);
    device->CreatePixelShader(pixelCode, &program.pixelShader);
    EncodeUniforms(vertexCode, pixelCode, kind, uniforms);
    device->CreateVertexDeclaration(kElements, &program.declaration);
}

// Clearing the texture device and owed flags makes the texture getters return null until the next
// Create; the uniform tables keep their codes.
void GpuParticlePrograms::Release()
{
    textureDevice_ = nullptr;
    noiseOwed_ = dotOwed_ = false;
    ReleaseOne(noiseVolume_);
    ReleaseOne(defaultTexture_);
    const auto releaseAll = [](auto& programs) {
        for (GpuParticleProgram& program : programs) {
            program.pendingDevice = nullptr;
            ReleaseOne(program.declaration);
            ReleaseOne(program.vertexShader);
            ReleaseOne(program.pixelShader);
        }
    };
    releaseAll(emission_);
    releaseAll(update_);
    releaseAll(draw_);
}

void GpuParticlePrograms::ReleaseShared()
{
    if (RenderContext::Get().gpuPrograms) {
        RenderContext::Get().gpuPrograms->Release();
    }
}

// values must hold four floats per register. The pixel bit is tested first; a code with neither
// side bit sets nothing.
void SetGpuConstant(IDirect3DDevice9* device, std::int32_t code, const float* values, unsigned registers)
{
    const auto word = static_cast<std::uint32_t>(code);
    const std::uint32_t reg = word & kGpuUniformMask;
    if (!device || code == kGpuSamplerAbsent || reg == kAbsentRegister) {
        return;
    }
    if (word & kGpuPixelSide) {
        device->SetPixelShaderConstantF(reg, values, registers);
    } else if (word & kGpuVertexSide) {
        device->SetVertexShaderConstantF(reg, values, registers);
    }
}

// The low 30 bits: the stage for pixel samplers, 257 + index for vertex samplers.
std::int32_t GpuSamplerNumber(std::int32_t code)
{
    if (code == kGpuSamplerAbsent) {
        return -1;
    }
    const auto word = static_cast<std::uint32_t>(code);
    if ((word & kGpuUniformMask) == kAbsentRegister) {
        return -1;
    }
    return static_cast<std::int32_t>(word & kGpuUniformMask);
}

}  // namespace pfx
