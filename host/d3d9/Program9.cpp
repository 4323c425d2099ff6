/*
 * Keeps a program's uniform values under a mutex, reached from any thread through integer handles.
 * It feeds them to up to nine GL programs built from the same two sources, one per alpha-test
 * variant. Each stored value carries a version that rises on every real change, and each variant
 * records per handle the version it last uploaded, so PrepareGl sends only what differs. PrepareGl
 * runs first on the rendering thread: it builds the variant on first use and sets current_, which
 * SetLayerUniforms and UploadRegisters then work on.
 */
#include "host/d3d9/Program9.h"

#include <algorithm>

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/DeviceState.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlProgramBuilder.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

namespace {

bool IsSamplerType(unsigned type)
{
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_CUBE;
}

}  // namespace

Program9::Program9(std::shared_ptr<DeviceShared> shared, std::string vertexBody, std::string fragmentBody)
    : shared_(std::move(shared)), vertexBody_(std::move(vertexBody)), fragmentBody_(std::move(fragmentBody))
{
}

Program9::~Program9()
{
    // Only variants that built hold a GL name; their deletion is handed to the renderer instead of
    // being done here.
    for (const Variant& variant : variants_) {
        if (variant.name != 0) {
            shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Program, variant.name);
        }
    }
}

HRESULT Program9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

UINT Program9::GetUniformHandle(const char* name)
{
    std::lock_guard lock(mutex_);
    // A null name is treated as the empty string. Handles are indices into uniforms_, and entries
    // are only ever appended. An unknown name therefore gets the next index, and asking again for
    // a name returns its first handle.
    const std::string wanted = name ? name : "";
    for (UINT i = 0; i < uniforms_.size(); ++i) {
        if (uniforms_[i].name == wanted) {
            return i;
        }
    }
    Uniform uniform;
    uniform.name = wanted;
    uniforms_.push_back(std::move(uniform));
    return static_cast<UINT>(uniforms_.size() - 1);
}

HRESULT Program9::Store(UINT handle, const float* floats, const INT* ints, UINT count)
{
    std::lock_guard lock(mutex_);
    // Rejects handles never handed out, and a nonzero count with no values; a count of 0 with
    // values present stores an empty array.
    if (handle >= uniforms_.size() || (count > 0 && !floats && !ints)) {
        return D3DERR_INVALIDCALL;
    }
    Uniform& uniform = uniforms_[handle];
    // Setting the values a uniform already holds changes nothing, so the next draw uploads
    // nothing for it.
    if (uniform.set) {
        if (floats && uniform.ints.empty() && uniform.floats.size() == count &&
            std::equal(floats, floats + count, uniform.floats.begin())) {
            return D3D_OK;
        }
        if (ints && uniform.floats.empty() && uniform.ints.size() == count &&
            std::equal(ints, ints + count, uniform.ints.begin())) {
            return D3D_OK;
        }
    }
    // A uniform holds one kind at a time: storing floats clears the ints and the other way round.
    // GetFloats and Upload rely on this to tell the kinds apart.
    if (floats) {
        uniform.floats.assign(floats, floats + count);
        uniform.ints.clear();
    } else {
        uniform.ints.assign(ints, ints + count);
        uniform.floats.clear();
    }
    uniform.set = true;
    // The bump is what makes PrepareGl upload. A handle resolved before any store has version 1
    // against the variant's 0. Upload skips it as unset and records 1, and this store's 2 then
    // differs.
    ++uniform.version;
    return D3D_OK;
}

HRESULT Program9::SetFloats(UINT handle, const float* values, UINT count)
{
    if (!values) {
        return D3DERR_INVALIDCALL;
    }
    return Store(handle, values, nullptr, count);
}

HRESULT Program9::SetInts(UINT handle, const INT* values, UINT count)
{
    if (!values) {
        return D3DERR_INVALIDCALL;
    }
    return Store(handle, nullptr, values, count);
}

bool Program9::GetFloats(UINT handle, float* values, UINT count)
{
    std::lock_guard lock(mutex_);
    if (handle >= uniforms_.size() || !uniforms_[handle].set || !values) {
        return false;
    }
    const Uniform& uniform = uniforms_[handle];
    // Copies the stored floats, or the ints converted to float, and fills the rest with zeros.
    // Stored ints {3, 4} read with count 3 give {3.0, 4.0, 0.0}.
    for (UINT i = 0; i < count; ++i) {
        values[i] = i < uniform.floats.size()  ? uniform.floats[i]
                    : i < uniform.ints.size() ? static_cast<float>(uniform.ints[i])
                                              : 0.0f;
    }
    return true;
}

void Program9::Upload(const Uniform& uniform, int location, unsigned type)
{
    // A negative location means the name is not an active uniform of this GL program; an unset
    // value has nothing to send.
    if (location < 0 || !uniform.set) {
        return;
    }
    const auto floatCount = static_cast<GLsizei>(uniform.floats.size());
    const float* f = uniform.floats.data();
    if (IsSamplerType(type)) {
        // A sampler takes only the first int, turned into a unit by SamplerSlot; a negative slot
        // is sent as unit 0.
        if (!uniform.ints.empty()) {
            const int slot = SamplerSlot(static_cast<DWORD>(uniform.ints[0]));
            glUniform1i(location, std::max(slot, 0));
        }
        return;
    }
    if (!uniform.ints.empty()) {
        const auto intCount = static_cast<GLsizei>(uniform.ints.size());
        // Counts are in elements, not components: 8 ints for an ivec4 send 2 elements, and 7 ints
        // send 1, dropping the last 3. Unlisted types, including 0 for a name never found active,
        // use the scalar array call with the full count.
        switch (type) {
        case GL_INT_VEC2: glUniform2iv(location, intCount / 2, uniform.ints.data()); break;
        case GL_INT_VEC3: glUniform3iv(location, intCount / 3, uniform.ints.data()); break;
        case GL_INT_VEC4: glUniform4iv(location, intCount / 4, uniform.ints.data()); break;
        default: glUniform1iv(location, intCount, uniform.ints.data()); break;
        }
        return;
    }
    switch (type) {
    case GL_FLOAT_VEC2: glUniform2fv(location, floatCount / 2, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(location, floatCount / 3, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(location, floatCount / 4, f); break;
    // Matrices are sent without transposing; a mat4 value of 32 floats sends 2 matrices.
    case GL_FLOAT_MAT3: glUniformMatrix3fv(location, floatCount / 9, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(location, floatCount / 16, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(location, floatCount / 12, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(location, floatCount / 12, GL_FALSE, f); break;
    default: glUniform1fv(location, floatCount, f); break;
    }
}

void Program9::Build(Variant& variant, unsigned alphaFunc)
{
    // The variant is marked built even if building fails, so it is not retried, and failed_ then
    // stops every later PrepareGl.
    variant.built = true;
    variant.name = BuildGlProgram(vertexBody_, fragmentBody_, alphaFunc, log_);
    if (variant.name == 0) {
        // The sources are the same for every variant: one failure means none builds.
        failed_ = true;
        return;
    }
    // A location is -1 when the linked program does not use that name. GL ignores uniform calls at
    // -1, so SetLayerUniforms can send them unconditionally.
    variant.halfPixelLocation = glGetUniformLocation(variant.name, "d3dHalfPixel");
    variant.flipYLocation = glGetUniformLocation(variant.name, "d3dFlipY");
    variant.alphaRefLocation = glGetUniformLocation(variant.name, "d3dAlphaRef");
    variant.pointSizeRangeLocation = glGetUniformLocation(variant.name, "d3dPointSizeRange");
    variant.pointSpriteLocation = glGetUniformLocation(variant.name, "d3dPointSprite");
    variant.targetHeightLocation = glGetUniformLocation(variant.name, "d3dTargetHeight");
    if (registerFiles_) {
        // Arrays keep only their active part: registers past it are never read.
        static const char* const kFiles[2] = {"vsC", "psC"};
        for (int side = 0; side < 2; ++side) {
            variant.registerLocations[side] = glGetUniformLocation(variant.name, kFiles[side]);
        }
        GLint count = 0;
        glGetProgramiv(variant.name, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char uniformName[256] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(variant.name, static_cast<GLuint>(i), sizeof(uniformName) - 1, nullptr, &size, &type,
                               uniformName);
            const std::string name = uniformName;
            for (int side = 0; side < 2; ++side) {
                // Both "vsC[0]" and "vsC" are matched, since an array may be reported either way.
                // The size is the active array length GL reports. It stays 0 when the array has no
                // location, so UploadRegisters then sends nothing for that file.
                if (name == std::string(kFiles[side]) + "[0]" || name == kFiles[side]) {
                    variant.registerSizes[side] = variant.registerLocations[side] >= 0 ? static_cast<unsigned>(size) : 0;
                }
            }
        }
    }
}

void Program9::Resolve(Variant& variant)
{
    GLint count = 0;
    glGetProgramiv(variant.name, GL_ACTIVE_UNIFORMS, &count);
    std::vector<std::pair<std::string, unsigned>> active;
    for (GLint i = 0; i < count; ++i) {
        char uniformName[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(variant.name, i, sizeof(uniformName) - 1, nullptr, &size, &type, uniformName);
        active.emplace_back(uniformName, type);
    }
    // Starts at the first handle this variant has not resolved, so handles created after the build
    // are added on later calls. Each new handle gets uploaded 0, below any version, so its value
    // goes out on this PrepareGl.
    for (std::size_t index = variant.locations.size(); index < uniforms_.size(); ++index) {
        const Uniform& uniform = uniforms_[index];
        unsigned type = 0;
        for (const auto& [activeName, activeType] : active) {
            if (activeName == uniform.name || activeName == uniform.name + "[0]") {
                type = activeType;
                break;
            }
        }
        variant.locations.push_back(glGetUniformLocation(variant.name, uniform.name.c_str()));
        variant.types.push_back(type);
        variant.uploaded.push_back(0);
    }
}

unsigned Program9::PrepareGl(unsigned alphaFunc)
{
    std::lock_guard lock(mutex_);
    if (failed_) {
        return 0;
    }
    // Values from D3DCMP_NEVER up to but not including D3DCMP_ALWAYS get their own variant, and
    // everything else shares index 0. For example, LESS (2) uses variant 2, while ALWAYS (8) and 0
    // both use variant 0.
    const std::size_t variantIndex = alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS ? alphaFunc : 0;
    Variant& variant = variants_[variantIndex];
    if (!variant.built) {
        Build(variant, alphaFunc);
        if (failed_) {
            return 0;
        }
    }
    shared_->renderer->Cache().SetProgram(variant.name);
    current_ = &variant;
    // Must come before the loop below, which indexes locations, types and uploaded by every
    // handle.
    if (variant.locations.size() < uniforms_.size()) {
        Resolve(variant);
    }
    bool samplersChanged = false;
    for (std::size_t i = 0; i < uniforms_.size(); ++i) {
        const Uniform& uniform = uniforms_[i];
        if (variant.uploaded[i] != uniform.version) {
            // Held draws read the uniform's old value.
            shared_->renderer->Cache().Draws().Flush();
            Upload(uniform, variant.locations[i], variant.types[i]);
            variant.uploaded[i] = uniform.version;
            samplersChanged = samplersChanged || IsSamplerType(variant.types[i]);
        }
    }
    // Sampler units belong to the program, not to a variant. They are rebuilt only when a sampler
    // value was just sent, or while the list is still empty. Negative and duplicate slots are
    // dropped, so two samplers on slot 1 give {1}.
    if (samplersChanged || samplerUnits_.empty()) {
        samplerUnits_.clear();
        for (std::size_t i = 0; i < uniforms_.size(); ++i) {
            const Uniform& uniform = uniforms_[i];
            if (IsSamplerType(variant.types[i]) && !uniform.ints.empty()) {
                const int slot = SamplerSlot(static_cast<DWORD>(uniform.ints[0]));
                if (slot >= 0 && std::find(samplerUnits_.begin(), samplerUnits_.end(), slot) == samplerUnits_.end()) {
                    samplerUnits_.push_back(slot);
                }
            }
        }
        if (samplerUnits_.empty()) {
            samplerUnits_.push_back(0);  // an unset sampler reads unit 0
        }
    }
    return variant.name;
}

void Program9::SetLayerUniforms(const LayerUniforms& values)
{
    Variant& variant = *current_;
    LayerUniforms& known = variant.layer;
    // Each GL program keeps its own uniform state, so a variant that has never had these values
    // gets all of them once. After that, only fields differing from what it last got are sent, and
    // equal values return before any flush.
    const bool all = !variant.layerKnown;
    if (!all && known == values) {
        return;
    }
    shared_->renderer->Cache().Draws().Flush();
    if (all || known.flipY != values.flipY) {
        glUniform1f(variant.flipYLocation, values.flipY);
    }
    if (all || known.halfPixel[0] != values.halfPixel[0] || known.halfPixel[1] != values.halfPixel[1]) {
        glUniform2fv(variant.halfPixelLocation, 1, values.halfPixel);
    }
    if (all || known.alphaRef != values.alphaRef) {
        glUniform1i(variant.alphaRefLocation, values.alphaRef);
    }
    if (all || known.pointSizeRange[0] != values.pointSizeRange[0] ||
        known.pointSizeRange[1] != values.pointSizeRange[1]) {
        glUniform2fv(variant.pointSizeRangeLocation, 1, values.pointSizeRange);
    }
    if (all || known.pointSprite != values.pointSprite) {
        glUniform1f(variant.pointSpriteLocation, values.pointSprite);
    }
    if (all || known.targetHeight != values.targetHeight) {
        glUniform1f(variant.targetHeightLocation, values.targetHeight);
    }
    known = values;
    variant.layerKnown = true;
}

void Program9::UploadRegisters(const ShaderRegisterFiles& files)
{
    Variant& variant = *current_;
    // A matching serial means no register changed since this variant last uploaded; each variant
    // keeps its own mark because each GL program holds its own copy.
    if (variant.registersSeen == files.serial) {
        return;
    }
    const float* values[2] = {&files.vertex[0][0], &files.pixel[0][0]};
    const std::uint64_t* serials[2] = {files.vertexSerial, files.pixelSerial};
    for (int side = 0; side < 2; ++side) {
        const unsigned size = variant.registerSizes[side];
        // Finds the lowest and highest register within the active size changed after the mark, and
        // sends them as one range, unchanged registers between included. Changes at 3 and 10 send
        // 8 registers starting at element 3, read from float 12. Registers never written keep
        // serial 0 and are not sent on their own.
        unsigned first = size;
        unsigned last = 0;
        for (unsigned i = 0; i < size; ++i) {
            if (serials[side][i] > variant.registersSeen) {
                first = std::min(first, i);
                last = i;
            }
        }
        if (first < size) {
            shared_->renderer->Cache().Draws().Flush();
            glUniform4fv(variant.registerLocations[side] + static_cast<int>(first), static_cast<GLsizei>(last - first + 1),
                         values[side] + first * 4);
        }
    }
    variant.registersSeen = files.serial;
}

}  // namespace Host
