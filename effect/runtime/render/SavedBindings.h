#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class IDirect3DBaseTexture9;
class IDirect3DDevice9;
class IDirect3DPixelShader9;
class IDirect3DProgram9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;

namespace pfx {

// The device bindings an effect draw changes besides the render states it saves: the vertex
// declaration and format, the shaders (or the program an effect pass left), and the texture and
// the address and filter states of the sampler stages it uses. Layouts and sprites share the
// device and draw with what they find (a vertex shader left bound takes a layout's
// pre-transformed vertices), so the draw puts these back when it ends. Drawing thread only.
class SavedBindings {
public:
    SavedBindings() = default;
    ~SavedBindings();
    SavedBindings(const SavedBindings&) = delete;
    SavedBindings& operator=(const SavedBindings&) = delete;

    // Takes references to what is bound now (a device of null: nothing).
    void Save(IDirect3DDevice9* device, std::initializer_list<std::uint32_t> stages);
    // Binds it again and lets go of the references; nothing when nothing was saved.
    void Restore();

private:
    static constexpr int kSamplerStates = 6;
    struct Stage {
        std::uint32_t number = 0;
        IDirect3DBaseTexture9* texture = nullptr;
        std::uint32_t states[kSamplerStates] = {};
    };

    void Drop();

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    std::uint32_t vertexFormat_ = 0;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DProgram9* program_ = nullptr;
    std::vector<Stage> stages_;
};

}  // namespace pfx
