#include "host/d3d9/GlStateCache.h"

#include "host/d3d9/GlHeaders.h"

namespace Host {

void GlStateCache::Initialize()
{
    known_ = true;
    blend_ = Blend{};
    glDisable(GL_BLEND);
    glBlendFuncSeparate(blend_.sourceColor, blend_.destColor, blend_.sourceAlpha, blend_.destAlpha);
    glBlendEquationSeparate(blend_.colorEquation, blend_.alphaEquation);
    blendColor_ = 0;
    glBlendColor(0, 0, 0, 0);
    depth_ = Depth{};
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(depth_.function);
    glDepthMask(GL_TRUE);
    stencil_ = Stencil{};
    glDisable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, 0, 0xFFFFFFFFu);
    glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0xFFFFFFFFu);
    cullFace_ = 0;
    glDisable(GL_CULL_FACE);
    frontFace_ = GL_CW;
    glFrontFace(GL_CW);
    colorMask_ = 0xF;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    scissorEnabled_ = false;
    glDisable(GL_SCISSOR_TEST);
    scissor_ = Rect{-1, -1, -1, -1};
    viewport_ = Rect{-1, -1, -1, -1};
    program_ = 0;
    glUseProgram(0);
    vertexArray_ = 0;
    glBindVertexArray(0);
    arrayBuffer_ = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    elementBuffer_ = 0;
    drawFramebuffer_ = 0;
    readFramebuffer_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindSampler(unit, 0);
        textures_[unit] = 0;
        volumes_[unit] = 0;
        samplerKnown_[unit] = false;
    }
    activeUnit_ = 0;
    glActiveTexture(GL_TEXTURE0);
}

void GlStateCache::Invalidate()
{
    Initialize();
}

void GlStateCache::ForgetTexture(unsigned texture)
{
    for (auto* bindings : {&textures_, &volumes_}) {
        for (unsigned& bound : *bindings) {
            if (bound == texture) {
                bound = 0;
            }
        }
    }
}

void GlStateCache::ForgetBuffer(unsigned buffer)
{
    if (arrayBuffer_ == buffer) {
        arrayBuffer_ = 0;
    }
    if (elementBuffer_ == buffer) {
        elementBuffer_ = 0;
    }
}

void GlStateCache::ForgetProgram(unsigned program)
{
    if (program_ == program) {
        program_ = 0;
    }
}

void GlStateCache::ForgetFramebuffer(unsigned framebuffer)
{
    if (drawFramebuffer_ == framebuffer) {
        drawFramebuffer_ = 0;
    }
    if (readFramebuffer_ == framebuffer) {
        readFramebuffer_ = 0;
    }
}

void GlStateCache::SetBlend(const Blend& blend)
{
    if (blend.enabled != blend_.enabled) {
        blend.enabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        ++calls_;
    }
    if (blend.sourceColor != blend_.sourceColor || blend.destColor != blend_.destColor ||
        blend.sourceAlpha != blend_.sourceAlpha || blend.destAlpha != blend_.destAlpha) {
        glBlendFuncSeparate(blend.sourceColor, blend.destColor, blend.sourceAlpha, blend.destAlpha);
        ++calls_;
    }
    if (blend.colorEquation != blend_.colorEquation || blend.alphaEquation != blend_.alphaEquation) {
        glBlendEquationSeparate(blend.colorEquation, blend.alphaEquation);
        ++calls_;
    }
    blend_ = blend;
}

void GlStateCache::SetBlendColor(std::uint32_t argb)
{
    if (argb == blendColor_) {
        return;
    }
    blendColor_ = argb;
    glBlendColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
    ++calls_;
}

void GlStateCache::SetDepth(const Depth& depth)
{
    if (depth.testEnabled != depth_.testEnabled) {
        depth.testEnabled ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        ++calls_;
    }
    if (depth.function != depth_.function) {
        glDepthFunc(depth.function);
        ++calls_;
    }
    if (depth.writeEnabled != depth_.writeEnabled) {
        glDepthMask(depth.writeEnabled ? GL_TRUE : GL_FALSE);
        ++calls_;
    }
    depth_ = depth;
}

void GlStateCache::SetStencil(const Stencil& stencil)
{
    if (stencil.enabled != stencil_.enabled) {
        stencil.enabled ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        ++calls_;
    }
    const auto setFace = [this](GLenum face, const StencilFace& wanted, const StencilFace& current) {
        if (wanted.function != current.function || wanted.reference != current.reference ||
            wanted.readMask != current.readMask) {
            glStencilFuncSeparate(face, wanted.function, wanted.reference, wanted.readMask);
            ++calls_;
        }
        if (wanted.fail != current.fail || wanted.depthFail != current.depthFail || wanted.pass != current.pass) {
            glStencilOpSeparate(face, wanted.fail, wanted.depthFail, wanted.pass);
            ++calls_;
        }
    };
    setFace(GL_FRONT, stencil.front, stencil_.front);
    setFace(GL_BACK, stencil.back, stencil_.back);
    if (stencil.writeMask != stencil_.writeMask) {
        glStencilMask(stencil.writeMask);
        ++calls_;
    }
    stencil_ = stencil;
}

void GlStateCache::SetCull(unsigned cullFace)
{
    if (cullFace == cullFace_) {
        return;
    }
    if (cullFace == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        if (cullFace_ == 0) {
            glEnable(GL_CULL_FACE);
        }
        glCullFace(cullFace);
    }
    ++calls_;
    cullFace_ = cullFace;
}

void GlStateCache::SetFrontFace(unsigned mode)
{
    if (mode == frontFace_) {
        return;
    }
    glFrontFace(mode);
    ++calls_;
    frontFace_ = mode;
}

void GlStateCache::SetColorMask(unsigned rgbaBits)
{
    if (rgbaBits == colorMask_) {
        return;
    }
    glColorMask((rgbaBits & 1) != 0, (rgbaBits & 2) != 0, (rgbaBits & 4) != 0, (rgbaBits & 8) != 0);
    ++calls_;
    colorMask_ = rgbaBits;
}

void GlStateCache::SetScissor(bool enabled, const Rect& rect)
{
    if (enabled != scissorEnabled_) {
        enabled ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        ++calls_;
        scissorEnabled_ = enabled;
    }
    if (enabled && !(rect == scissor_)) {
        glScissor(rect.x, rect.y, rect.width, rect.height);
        ++calls_;
        scissor_ = rect;
    }
}

void GlStateCache::SetViewport(const Rect& rect, float minZ, float maxZ)
{
    if (!(rect == viewport_)) {
        glViewport(rect.x, rect.y, rect.width, rect.height);
        ++calls_;
        viewport_ = rect;
    }
    if (minZ != minZ_ || maxZ != maxZ_) {
        glDepthRange(minZ, maxZ);
        ++calls_;
        minZ_ = minZ;
        maxZ_ = maxZ;
    }
}

void GlStateCache::SetProgram(unsigned program)
{
    if (program != program_) {
        glUseProgram(program);
        ++calls_;
        program_ = program;
    }
}

void GlStateCache::SetVertexArray(unsigned vertexArray)
{
    if (vertexArray != vertexArray_) {
        glBindVertexArray(vertexArray);
        ++calls_;
        vertexArray_ = vertexArray;
        elementBuffer_ = ~0u;  // element binding belongs to the vertex array
    }
}

void GlStateCache::SetArrayBuffer(unsigned buffer)
{
    if (buffer != arrayBuffer_) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        ++calls_;
        arrayBuffer_ = buffer;
    }
}

void GlStateCache::SetElementBuffer(unsigned buffer)
{
    if (buffer != elementBuffer_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        ++calls_;
        elementBuffer_ = buffer;
    }
}

void GlStateCache::SetDrawFramebuffer(unsigned framebuffer)
{
    if (framebuffer != drawFramebuffer_) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        ++calls_;
        drawFramebuffer_ = framebuffer;
    }
}

void GlStateCache::SetReadFramebuffer(unsigned framebuffer)
{
    if (framebuffer != readFramebuffer_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        ++calls_;
        readFramebuffer_ = framebuffer;
    }
}

void GlStateCache::ActiveTexture(int unit)
{
    if (unit != activeUnit_) {
        glActiveTexture(GL_TEXTURE0 + unit);
        ++calls_;
        activeUnit_ = unit;
    }
}

void GlStateCache::SetTexture(int unit, unsigned texture, Target target)
{
    unsigned& bound = target == Target::Volume ? volumes_[unit] : textures_[unit];
    if (bound != texture) {
        ActiveTexture(unit);
        glBindTexture(target == Target::Volume ? GL_TEXTURE_3D : GL_TEXTURE_2D, texture);
        ++calls_;
        bound = texture;
    }
}

void GlStateCache::UseTexture(int unit, unsigned texture, Target target)
{
    SetTexture(unit, texture, target);
    ActiveTexture(unit);
}

void GlStateCache::SetSampler(int unit, unsigned samplerObject, const Sampler& sampler)
{
    if (!samplerKnown_[unit]) {
        glBindSampler(unit, samplerObject);
        ++calls_;
    }
    Sampler& current = samplers_[unit];
    const bool all = !samplerKnown_[unit];
    if (all || sampler.minFilter != current.minFilter) {
        glSamplerParameteri(samplerObject, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
        ++calls_;
    }
    if (all || sampler.magFilter != current.magFilter) {
        glSamplerParameteri(samplerObject, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
        ++calls_;
    }
    if (all || sampler.wrapS != current.wrapS) {
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_S, sampler.wrapS);
        ++calls_;
    }
    if (all || sampler.wrapT != current.wrapT) {
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_T, sampler.wrapT);
        ++calls_;
    }
    if (all || sampler.wrapR != current.wrapR) {
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_R, sampler.wrapR);
        ++calls_;
    }
    if (all || sampler.borderColor != current.borderColor) {
        const std::uint32_t c = sampler.borderColor;
        const float color[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                ((c >> 24) & 0xFF) / 255.0f};
        glSamplerParameterfv(samplerObject, GL_TEXTURE_BORDER_COLOR, color);
        ++calls_;
    }
    if (all || sampler.maxAnisotropy != current.maxAnisotropy) {
        glSamplerParameterf(samplerObject, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, sampler.maxAnisotropy);
        ++calls_;
    }
    if (all || sampler.lodBias != current.lodBias) {
        glSamplerParameterf(samplerObject, GL_TEXTURE_LOD_BIAS, sampler.lodBias);
        ++calls_;
    }
    if (all || sampler.minLod != current.minLod) {
        glSamplerParameterf(samplerObject, GL_TEXTURE_MIN_LOD, sampler.minLod);
        ++calls_;
    }
    current = sampler;
    samplerKnown_[unit] = true;
}

}  // namespace Host
