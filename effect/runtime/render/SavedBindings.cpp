/*
 * Captures and later rebinds the device bindings an effect draw changes. Save records the vertex
 * format, declaration, shaders and program, plus each listed stage's texture and six sampler
 * states, holding references to the objects. Restore binds them back in a set order, then Drop
 * lets the references go. Save begins with Drop, so a second Save before Restore releases the
 * first capture, and the destructor drops whatever is still held.
 */
#include "effect/runtime/render/SavedBindings.h"

#include <iterator>

#include "host/d3d9/D3D9.h"

namespace pfx {

namespace {

// This order is the order of Stage::states in both Save and Restore; the static_assert ties its
// length to kSamplerStates.
constexpr D3DSAMPLERSTATETYPE kSavedSamplerStates[] = {D3DSAMP_ADDRESSU,  D3DSAMP_ADDRESSV,  D3DSAMP_ADDRESSW,
                                                       D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};

// Releases and then nulls the pointer, so Drop can run twice, as Restore followed by the
// destructor does.
template <class T>
void Release(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

SavedBindings::~SavedBindings() { Drop(); }

void SavedBindings::Save(IDirect3DDevice9* device, std::initializer_list<std::uint32_t> stages)
{
    static_assert(std::size(kSavedSamplerStates) == kSamplerStates);
    Drop();
    device_ = device;
    if (!device_) {
        return;
    }
    DWORD format = 0;
    device_->GetFVF(&format);
    vertexFormat_ = format;
    device_->GetVertexDeclaration(&declaration_);
    device_->GetVertexShader(&vertexShader_);
    device_->GetPixelShader(&pixelShader_);
    device_->GetProgram(&program_);
    // Stages keep the caller's order, and Restore replays them in that order.
    stages_.resize(stages.size());
    std::size_t index = 0;
    for (const std::uint32_t number : stages) {
        Stage& stage = stages_[index++];
        stage.number = number;
        device_->GetTexture(number, &stage.texture);
        for (int i = 0; i < kSamplerStates; ++i) {
            DWORD value = 0;
            device_->GetSamplerState(number, kSavedSamplerStates[i], &value);
            stage.states[i] = value;
        }
    }
}

void SavedBindings::Restore()
{
    if (!device_) {
        return;
    }
    // The format first: setting one drops the declaration, which then comes back as it was.
    device_->SetFVF(vertexFormat_);
    device_->SetVertexDeclaration(declaration_);
    device_->SetVertexShader(vertexShader_);
    device_->SetPixelShader(pixelShader_);
    // Setting a shader drops a program: one that was bound comes back last.
    if (program_) {
        device_->SetProgram(program_);
    }
    for (const Stage& stage : stages_) {
        device_->SetTexture(stage.number, stage.texture);
        for (int i = 0; i < kSamplerStates; ++i) {
            device_->SetSamplerState(stage.number, kSavedSamplerStates[i], stage.states[i]);
        }
    }
    // Releasing after rebinding leaves the device holding what it binds. A second Restore then
    // finds no device and does nothing.
    Drop();
}

void SavedBindings::Drop()
{
    Release(declaration_);
    Release(vertexShader_);
    Release(pixelShader_);
    Release(program_);
    for (Stage& stage : stages_) {
        Release(stage.texture);
    }
    stages_.clear();
    device_ = nullptr;
}

}  // namespace pfx
