/*
 * Implements the effect interface on top of a parsed effect description. Create turns each
 * declared parameter into a pool-shared object or a private one, ties each sampler to its texture
 * parameter, and builds one device program per pass with the uniforms and samplers that pass uses.
 * The setters and getters reach parameters by handle address or by name, and they change only
 * stored values. Nothing reaches the device until BeginPass or CommitChanges runs Apply on the
 * active pass. Drawing must go Begin, then BeginPass and EndPass for each pass, then End; the
 * begun and active-pass fields reject calls made out of that order.
 */
#include "platform/graphics/effect/Effect.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/graphics/effect/EffectPool.h"

namespace GX4::D3D9Effect {

namespace {

// The number of floats in one D3DXMATRIX, read from m[0][0] onward; SetMatrixArray multiplies it
// by count, so three matrices give 48 floats.
constexpr UINT kMatrixFloats = 16;
// Semantics remembered per effect; others are still answered, by a scan each time.
constexpr std::size_t kRememberedSemantics = 32;

// True only when both strings have the same length and match byte for byte after tolower.
// "Position" matches "POSITION", but "Pos" does not match "Position": the loop stops at the end of
// b and the final test sees the lengths differ. The unsigned char casts keep bytes above 127 from
// reaching tolower as negative values.
bool EqualIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

Effect* Effect::Create(IDirect3DDevice9* device, const EffectDescription& description, EffectPool* pool)
{
    // Without a device no program can be made, so creation fails at once.
    if (!device) {
        return nullptr;
    }
    Host::ComRef<Effect> effect;
    effect.Adopt(new Effect());
    effect->device_.Reset(device);
    effect->pool_.Reset(pool);
    // A shared parameter goes through the pool only when there is one; with a null pool it becomes
    // a private copy like any other. A null from the pool fails the whole effect.
    for (const ParameterDescription& declared : description.parameters) {
        std::shared_ptr<EffectParameter> parameter =
            declared.shared && pool ? pool->Share(declared) : std::make_shared<EffectParameter>(declared);
        if (!parameter) {
            return nullptr;
        }
        // The handle is the address of the name inside the parameter object, which the shared_ptr
        // keeps alive as long as the effect. handles_ and parameters_ grow together, so index i
        // matches in both.
        effect->handles_.push_back(parameter->description.name.c_str());
        effect->parameters_.push_back(std::move(parameter));
    }
    for (const SamplerDescription& declared : description.samplers) {
        effect->samplers_.push_back(Sampler{declared, nullptr});
        Sampler& sampler = effect->samplers_.back();
        // Parsing made names unique and required this parameter to be a texture, so at most one
        // parameter matches.
        for (const auto& parameter : effect->parameters_) {
            if (parameter->description.name == declared.texture) {
                sampler.texture = parameter;
            }
        }
    }
    // Every sampler is in place before passes are built. Passes keep raw pointers into samplers_,
    // and those stay valid only because that vector never grows again.
    for (const TechniqueDescription& declaredTechnique : description.techniques) {
        Technique technique{declaredTechnique.name, {}};
        for (const PassDescription& declaredPass : declaredTechnique.passes) {
            Pass pass;
            pass.name = declaredPass.name;
            IDirect3DProgram9* program = nullptr;
            // One program that fails to build fails the whole effect; no effect is made with fewer
            // passes.
            if (FAILED(device->CreateProgram(declaredPass.vertexSource.c_str(), declaredPass.fragmentSource.c_str(),
                                             &program))) {
                return nullptr;
            }
            pass.program.Adopt(program);
            for (const auto& parameter : effect->parameters_) {
                // Only values the pass's sources name are sent at each pass.
                const std::string& name = parameter->description.name;
                // This is a plain substring search over both sources, so a parameter also counts
                // as named when its name sits inside a longer identifier, for example tint inside
                // tintScale.
                const bool named = declaredPass.vertexSource.find(name) != std::string::npos ||
                                   declaredPass.fragmentSource.find(name) != std::string::npos;
                // Textures get no uniform; they reach the device through samplers in Apply.
                if (named && parameter->description.type != ParameterType::Texture) {
                    pass.uniforms.push_back({program->GetUniformHandle(parameter->description.name.c_str()), parameter});
                }
            }
            for (const std::string& name : declaredPass.samplers) {
                for (const Sampler& sampler : effect->samplers_) {
                    if (sampler.description.name == name) {
                        const INT stage = static_cast<INT>(sampler.description.stage);
                        // Points the sampler uniform at its declared stage once, at creation;
                        // Apply later binds the texture to that same stage.
                        program->SetInts(program->GetUniformHandle(name.c_str()), &stage, 1);
                        pass.samplers.push_back(&sampler);
                    }
                }
            }
            technique.passes.push_back(std::move(pass));
        }
        effect->techniques_.push_back(std::move(technique));
    }
    // Set only after techniques_ is complete, since earlier push_backs could move the techniques.
    // An effect with no techniques has no current one, and Begin then fails.
    effect->current_ = effect->techniques_.empty() ? nullptr : &effect->techniques_.front();
    Effect* created = effect.Get();
    created->AddRef();
    return created;
}

// Matches in two ways: first the exact handle address this effect handed out, then a string
// compare, so a plain name works too. Null or an unknown name gives null, which every Set and Get
// turns into D3DERR_INVALIDCALL.
EffectParameter* Effect::Find(D3DXHANDLE parameter)
{
    if (!parameter) {
        return nullptr;
    }
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i] == parameter) {
            return parameters_[i].get();
        }
    }
    // A name stands for the parameter of that name.
    for (const auto& candidate : parameters_) {
        if (candidate->description.name == parameter) {
            return candidate.get();
        }
    }
    return nullptr;
}

Effect::Technique* Effect::FindTechnique(D3DXHANDLE technique)
{
    if (!technique) {
        return nullptr;
    }
    for (Technique& candidate : techniques_) {
        // Matches by address first, then by name, as Find does for parameters.
        if (candidate.name.c_str() == technique || candidate.name == technique) {
            return &candidate;
        }
    }
    return nullptr;
}

D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE parent, const char* name)
{
    if (parent || !name) {
        return nullptr;
    }
    // The returned handle is the parameter's own name pointer, not the caller's string, so later
    // calls match it by address.
    const EffectParameter* found = Find(name);
    return found ? found->description.name.c_str() : nullptr;
}

D3DXHANDLE Effect::GetParameterBySemantic(D3DXHANDLE parent, const char* semantic)
{
    if (parent || !semantic) {
        return nullptr;
    }
    // The remembered list compares exact bytes, so POSITION and position take two entries, though
    // both give the same answer. The answers stay correct because parameters never change after
    // Create.
    for (const SemanticAnswer& answer : semanticAnswers_) {
        if (std::strcmp(answer.semantic.c_str(), semantic) == 0) {
            return answer.parameter;
        }
    }
    const D3DXHANDLE found = LookUpSemantic(semantic);
    // A miss is remembered too, as a null answer. Once 32 semantics are held, new ones are looked
    // up on every call and never stored.
    if (semanticAnswers_.size() < kRememberedSemantics) {
        semanticAnswers_.push_back({semantic, found});
    }
    return found;
}

D3DXHANDLE Effect::LookUpSemantic(const char* semantic) const
{
    for (const auto& candidate : parameters_) {
        // The first parameter in declaration order whose semantic matches wins; parameters with no
        // semantic are skipped.
        if (!candidate->description.semantic.empty() && EqualIgnoringCase(candidate->description.semantic, semantic)) {
            return candidate->description.name.c_str();
        }
    }
    return nullptr;
}

D3DXHANDLE Effect::GetTechniqueByName(const char* name)
{
    const Technique* found = FindTechnique(name);
    return found ? found->name.c_str() : nullptr;
}

D3DXHANDLE Effect::GetTechnique(UINT index)
{
    return index < techniques_.size() ? techniques_[index].name.c_str() : nullptr;
}

D3DXHANDLE Effect::GetPass(D3DXHANDLE technique, UINT index)
{
    const Technique* found = FindTechnique(technique);
    return found && index < found->passes.size() ? found->passes[index].name.c_str() : nullptr;
}

HRESULT Effect::SetTechnique(D3DXHANDLE technique)
{
    Technique* found = FindTechnique(technique);
    // The technique cannot change between Begin and End, because the pass count Begin gave belongs
    // to the current technique.
    if (!found || begun_) {
        return D3DERR_INVALIDCALL;
    }
    current_ = found;
    return D3D_OK;
}

D3DXHANDLE Effect::GetCurrentTechnique() { return current_ ? current_->name.c_str() : nullptr; }

HRESULT Effect::StoreFloats(D3DXHANDLE parameter, const float* values, UINT count)
{
    EffectParameter* found = Find(parameter);
    if (!found || !values || found->description.type == ParameterType::Texture) {
        return D3DERR_INVALIDCALL;
    }
    // Copies min(count, stored floats). SetVector into a parameter holding 2 floats stores only x
    // and y; SetFloat into one holding 4 sets the first and keeps the other three.
    std::copy_n(values, std::min<std::size_t>(count, found->values.size()), found->values.begin());
    return D3D_OK;
}

HRESULT Effect::SetFloat(D3DXHANDLE parameter, float value) { return StoreFloats(parameter, &value, 1); }

HRESULT Effect::SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count)
{
    return StoreFloats(parameter, values, count);
}

HRESULT Effect::SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector)
{
    return vector ? StoreFloats(parameter, &vector->x, 4) : D3DERR_INVALIDCALL;
}

HRESULT Effect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix)
{
    return matrix ? StoreFloats(parameter, &matrix->m[0][0], kMatrixFloats) : D3DERR_INVALIDCALL;
}

HRESULT Effect::SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count)
{
    // count matrices become count times 16 floats, read from one contiguous array.
    return matrices ? StoreFloats(parameter, &matrices->m[0][0], count * kMatrixFloats) : D3DERR_INVALIDCALL;
}

HRESULT Effect::SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture)
{
    EffectParameter* found = Find(parameter);
    if (!found || found->description.type != ParameterType::Texture) {
        return D3DERR_INVALIDCALL;
    }
    // The texture is stored in the parameter object itself, so for a shared parameter every effect
    // of the pool sees it at its next Apply.
    found->texture.Reset(texture);
    return D3D_OK;
}

HRESULT Effect::GetFloatArray(D3DXHANDLE parameter, float* values, UINT count)
{
    const EffectParameter* found = Find(parameter);
    if (!found || !values || found->description.type == ParameterType::Texture) {
        return D3DERR_INVALIDCALL;
    }
    // Copies at most the stored floats; a buffer longer than the parameter keeps its extra
    // elements untouched.
    std::copy_n(found->values.begin(), std::min<std::size_t>(count, found->values.size()), values);
    return D3D_OK;
}

HRESULT Effect::GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector)
{
    return vector ? GetFloatArray(parameter, &vector->x, 4) : D3DERR_INVALIDCALL;
}

HRESULT Effect::GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix)
{
    return matrix ? GetFloatArray(parameter, &matrix->m[0][0], kMatrixFloats) : D3DERR_INVALIDCALL;
}

HRESULT Effect::GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture)
{
    const EffectParameter* found = Find(parameter);
    if (!found || !texture || found->description.type != ParameterType::Texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = found->texture.Get();
    if (*texture) {
        (*texture)->AddRef();
    }
    return D3D_OK;
}

HRESULT Effect::Begin(UINT* passes, DWORD)
{
    // flags are ignored, so no device state is saved or restored here.
    if (!current_ || begun_) {
        return D3DERR_INVALIDCALL;
    }
    begun_ = true;
    if (passes) {
        *passes = static_cast<UINT>(current_->passes.size());
    }
    return D3D_OK;
}

HRESULT Effect::BeginPass(UINT pass)
{
    // Needs Begin first and no pass already active. current_ is not null here, because Begin
    // checked it.
    if (!begun_ || activePass_ || pass >= current_->passes.size()) {
        return D3DERR_INVALIDCALL;
    }
    activePass_ = &current_->passes[pass];
    device_->SetProgram(activePass_->program.Get());
    Apply(*activePass_);
    return D3D_OK;
}

HRESULT Effect::CommitChanges()
{
    if (!activePass_) {
        return D3DERR_INVALIDCALL;
    }
    // Resends every uniform of the pass in full, not only the changed ones, and rebinds its
    // textures and sampler states.
    Apply(*activePass_);
    return D3D_OK;
}

HRESULT Effect::EndPass()
{
    if (!activePass_) {
        return D3DERR_INVALIDCALL;
    }
    activePass_ = nullptr;
    return D3D_OK;
}

HRESULT Effect::End()
{
    if (!begun_) {
        return D3DERR_INVALIDCALL;
    }
    begun_ = false;
    // End also closes a pass left open, so the next Begin and BeginPass are not refused.
    activePass_ = nullptr;
    return D3D_OK;
}

void Effect::Apply(const Pass& pass)
{
    // Each uniform gets the parameter's whole stored array as it is at this moment. A value set
    // later reaches the device only at the next CommitChanges or BeginPass.
    for (const UniformBinding& uniform : pass.uniforms) {
        const std::vector<float>& values = uniform.parameter->values;
        pass.program->SetFloats(uniform.handle, values.data(), static_cast<UINT>(values.size()));
    }
    for (const Sampler* sampler : pass.samplers) {
        const DWORD stage = sampler->description.stage;
        // sampler->texture is never null, because parsing required each sampler's texture
        // parameter to exist; the texture it holds may be null.
        device_->SetTexture(stage, sampler->texture->texture.Get());
        for (const auto& [state, value] : sampler->description.states) {
            device_->SetSamplerState(stage, state, value);
        }
    }
}

HRESULT Effect::GetPool(ID3DXEffectPool** pool)
{
    if (!pool) {
        return D3DERR_INVALIDCALL;
    }
    *pool = pool_.Get();
    // A null pool is a valid answer for an effect created without one; only a real pool is
    // add-referenced.
    if (*pool) {
        (*pool)->AddRef();
    }
    return D3D_OK;
}

// device_ is never null, because Create refuses a null device, so the AddRef needs no check.
HRESULT Effect::GetDevice(IDirect3DDevice9** device)
{
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    *device = device_.Get();
    (*device)->AddRef();
    return D3D_OK;
}

}  // namespace GX4::D3D9Effect

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, DWORD, ID3DXEffectPool* pool,
                         ID3DXEffect** effect)
{
    // The output is cleared before parsing, so every later failure leaves null in it; flags are
    // ignored.
    if (!effect) {
        return D3DERR_INVALIDCALL;
    }
    *effect = nullptr;
    const auto description = GX4::D3D9Effect::ParseEffectDescription(data, length);
    if (!description) {
        return D3DERR_INVALIDCALL;
    }
    *effect = GX4::D3D9Effect::Effect::Create(device, *description, static_cast<GX4::D3D9Effect::EffectPool*>(pool));
    // Parse errors and creation errors both come back as D3DERR_INVALIDCALL, so the caller cannot
    // tell them apart.
    return *effect ? D3D_OK : D3DERR_INVALIDCALL;
}
