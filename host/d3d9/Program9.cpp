#include "host/d3d9/Program9.h"

#include <algorithm>
#include <cstring>
#include <map>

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
    if (name_ != 0) {
        shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Program, name_);
    }
}

HRESULT Program9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

UINT Program9::GetUniformHandle(const char* name)
{
    std::lock_guard lock(mutex_);
    const std::string wanted = name ? name : "";
    for (UINT i = 0; i < uniforms_.size(); ++i) {
        if (uniforms_[i].name == wanted) {
            return i;
        }
    }
    Uniform uniform;
    uniform.name = wanted;
    if (built_ && name_ != 0) {
        uniform.location = -2;  // resolved at the next PrepareGl
    }
    uniforms_.push_back(std::move(uniform));
    return static_cast<UINT>(uniforms_.size() - 1);
}

HRESULT Program9::Store(UINT handle, const float* floats, const INT* ints, UINT count)
{
    std::lock_guard lock(mutex_);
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
    if (floats) {
        uniform.floats.assign(floats, floats + count);
        uniform.ints.clear();
    } else {
        uniform.ints.assign(ints, ints + count);
        uniform.floats.clear();
    }
    uniform.set = true;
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
    for (UINT i = 0; i < count; ++i) {
        values[i] = i < uniform.floats.size()  ? uniform.floats[i]
                    : i < uniform.ints.size() ? static_cast<float>(uniform.ints[i])
                                              : 0.0f;
    }
    return true;
}

void Program9::Upload(Uniform& uniform)
{
    uniform.uploadedVersion = uniform.version;
    if (uniform.location < 0 || !uniform.set) {
        return;
    }
    const GLint location = uniform.location;
    const auto floatCount = static_cast<GLsizei>(uniform.floats.size());
    const float* f = uniform.floats.data();
    if (IsSamplerType(uniform.type)) {
        if (!uniform.ints.empty()) {
            const int slot = SamplerSlot(static_cast<DWORD>(uniform.ints[0]));
            glUniform1i(location, std::max(slot, 0));
        }
        return;
    }
    if (!uniform.ints.empty()) {
        const auto intCount = static_cast<GLsizei>(uniform.ints.size());
        switch (uniform.type) {
        case GL_INT_VEC2: glUniform2iv(location, intCount / 2, uniform.ints.data()); break;
        case GL_INT_VEC3: glUniform3iv(location, intCount / 3, uniform.ints.data()); break;
        case GL_INT_VEC4: glUniform4iv(location, intCount / 4, uniform.ints.data()); break;
        default: glUniform1iv(location, intCount, uniform.ints.data()); break;
        }
        return;
    }
    switch (uniform.type) {
    case GL_FLOAT_VEC2: glUniform2fv(location, floatCount / 2, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(location, floatCount / 3, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(location, floatCount / 4, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(location, floatCount / 9, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(location, floatCount / 16, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(location, floatCount / 12, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(location, floatCount / 12, GL_FALSE, f); break;
    default: glUniform1fv(location, floatCount, f); break;
    }
}

unsigned Program9::PrepareGl()
{
    std::lock_guard lock(mutex_);
    if (failed_) {
        return 0;
    }
    GlRenderer& renderer = *shared_->renderer;
    std::map<std::string, unsigned> activeTypes;
    const auto resolve = [&](Uniform& uniform) {
        uniform.location = glGetUniformLocation(name_, uniform.name.c_str());
        auto found = activeTypes.find(uniform.name);
        if (found == activeTypes.end()) {
            found = activeTypes.find(uniform.name + "[0]");
        }
        uniform.type = found != activeTypes.end() ? found->second : 0;
        uniform.uploadedVersion = 0;
    };
    const auto readActive = [&] {
        GLint count = 0;
        glGetProgramiv(name_, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char uniformName[256] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(name_, i, sizeof(uniformName) - 1, nullptr, &size, &type, uniformName);
            activeTypes[uniformName] = type;
        }
    };
    if (!built_) {
        built_ = true;
        name_ = BuildGlProgram(vertexBody_, fragmentBody_, log_);
        if (name_ == 0) {
            failed_ = true;
            return 0;
        }
        halfPixelLocation_ = glGetUniformLocation(name_, "d3dHalfPixel");
        alphaFuncLocation_ = glGetUniformLocation(name_, "d3dAlphaFunc");
        alphaRefLocation_ = glGetUniformLocation(name_, "d3dAlphaRef");
        readActive();
        for (Uniform& uniform : uniforms_) {
            resolve(uniform);
        }
    }
    renderer.Cache().SetProgram(name_);
    bool samplersChanged = samplerUnits_.empty();
    for (Uniform& uniform : uniforms_) {
        if (uniform.location == -2) {
            if (activeTypes.empty()) {
                readActive();
            }
            resolve(uniform);
        }
        if (uniform.version != uniform.uploadedVersion) {
            Upload(uniform);
            samplersChanged = samplersChanged || IsSamplerType(uniform.type);
        }
    }
    if (samplersChanged) {
        samplerUnits_.clear();
        for (const Uniform& uniform : uniforms_) {
            if (IsSamplerType(uniform.type) && !uniform.ints.empty()) {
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
    return name_;
}

}  // namespace Host
