#pragma once

#include <array>
#include <cstdint>

#include "host/d3d9/DrawBatch.h"

namespace Host {

// The OpenGL state the renderer last set; each setter issues its GL call only when the value
// changes, and issues the draws held in the state before (see DrawBatch). Valid only on the
// thread that has the context current.
class GlStateCache {
public:
    // One unit per sampler slot (16 pixel, the displacement map, 4 vertex) and the upload unit.
    static constexpr int kTextureUnits = 22;
    enum class Target { Plane, Volume };  // GL_TEXTURE_2D, GL_TEXTURE_3D

    struct Blend {
        bool enabled = false;
        unsigned sourceColor = 1, destColor = 0, sourceAlpha = 1, destAlpha = 0;  // GL_ONE, GL_ZERO
        unsigned colorEquation = 0x8006, alphaEquation = 0x8006;                  // GL_FUNC_ADD
        bool operator==(const Blend&) const = default;
    };
    struct Depth {
        bool testEnabled = false;
        unsigned function = 0x0201;  // GL_LESS
        bool writeEnabled = true;
        bool operator==(const Depth&) const = default;
    };
    struct StencilFace {
        unsigned function = 0x0207;  // GL_ALWAYS
        int reference = 0;
        unsigned readMask = 0xFFFFFFFFu;
        unsigned fail = 0x1E00, depthFail = 0x1E00, pass = 0x1E00;  // GL_KEEP
        bool operator==(const StencilFace&) const = default;
    };
    struct Stencil {
        bool enabled = false;
        StencilFace front;  // clockwise on screen
        StencilFace back;
        unsigned writeMask = 0xFFFFFFFFu;
        bool operator==(const Stencil&) const = default;
    };
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Sampler {
        int minFilter = 0x2702, magFilter = 0x2601;  // GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR
        int wrapS = 0x2901, wrapT = 0x2901, wrapR = 0x2901;  // GL_REPEAT
        std::uint32_t borderColor = 0;
        float maxAnisotropy = 1.0f;
        float lodBias = 0.0f;
        float minLod = -1000.0f;
        bool operator==(const Sampler&) const = default;
    };

    // Sets GL to the cache's starting values, so both agree.
    void Initialize();
    // Forget what is known (after GL calls made behind the cache's back).
    void Invalidate();

    void SetBlend(const Blend& blend);
    void SetBlendColor(std::uint32_t argb);
    void SetDepth(const Depth& depth);
    void SetStencil(const Stencil& stencil);
    // cullFace 0 turns culling off.
    void SetCull(unsigned cullFace);
    void SetFrontFace(unsigned mode);
    void SetColorMask(unsigned rgbaBits);
    void SetScissor(bool enabled, const Rect& rect);
    void SetViewport(const Rect& rect, float minZ, float maxZ);
    void SetProgram(unsigned program);
    void SetVertexArray(unsigned vertexArray);
    // The array buffer binding is no draw's state (attribute pointers keep their buffer): it
    // leaves held draws held.
    void SetArrayBuffer(unsigned buffer);
    void SetElementBuffer(unsigned buffer);
    void SetDrawFramebuffer(unsigned framebuffer);
    unsigned DrawFramebuffer() const { return drawFramebuffer_; }
    void SetReadFramebuffer(unsigned framebuffer);
    void SetTexture(int unit, unsigned texture, Target target = Target::Plane);
    // Binds texture on unit and makes that unit the active one, for calls that act on the active
    // unit's texture (uploads): SetTexture alone leaves another unit active when the binding was
    // already cached. Issues the held draws first, since the texture is about to change.
    void UseTexture(int unit, unsigned texture, Target target = Target::Plane);
    void SetSampler(int unit, unsigned samplerObject, const Sampler& sampler);

    // The GL object was deleted, which unbinds it: drop it from the cache without a GL call.
    void ForgetTexture(unsigned texture);
    void ForgetBuffer(unsigned buffer);
    void ForgetProgram(unsigned program);
    void ForgetFramebuffer(unsigned framebuffer);

    // Number of GL state calls issued so far (the cache's own measure of its work).
    std::uint64_t CallCount() const { return calls_; }
    // The draws held in the current state.
    DrawBatch& Draws() { return draws_; }

private:
    void ActiveTexture(int unit);
    // Before a GL call that changes what a draw reads.
    void Changing()
    {
        draws_.Flush();
        ++calls_;
    }

    bool known_ = false;
    Blend blend_;
    std::uint32_t blendColor_ = 0;
    Depth depth_;
    Stencil stencil_;
    unsigned cullFace_ = 0;
    unsigned frontFace_ = 0x0900;  // GL_CW
    unsigned colorMask_ = 0xF;
    bool scissorEnabled_ = false;
    Rect scissor_;
    Rect viewport_;
    float minZ_ = 0.0f, maxZ_ = 1.0f;
    unsigned program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0, elementBuffer_ = 0;
    unsigned drawFramebuffer_ = 0, readFramebuffer_ = 0;
    int activeUnit_ = 0;
    std::array<unsigned, kTextureUnits> textures_{};
    std::array<unsigned, kTextureUnits> volumes_{};
    std::array<Sampler, kTextureUnits> samplers_{};
    std::array<bool, kTextureUnits> samplerKnown_{};
    std::uint64_t calls_ = 0;
    DrawBatch draws_;
};

}  // namespace Host
