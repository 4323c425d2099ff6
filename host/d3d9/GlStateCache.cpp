/*
 * Keeps a shadow copy of the OpenGL state so that each setter can compare the requested value with
 * the cached one and skip the GL call when they match. Every change that affects what a draw reads
 * first goes through Changing, which flushes the draws held in DrawBatch so they run under the old
 * state, and then counts the call. Initialize brings GL and the cache into agreement and must run
 * with the context current before any setter. The Forget methods keep the cache in step when GL
 * objects are deleted elsewhere.
 */
#include "host/d3d9/GlStateCache.h"

#include "host/d3d9/GlHeaders.h"

namespace Host {

void GlStateCache::Initialize()
{
    // Held draws are issued before the state is reset, so they still run under the state they were
    // queued with.
    draws_.Flush();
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
    // The stencil reference 0, the all-ones read and write masks and the GL_KEEP operations match
    // the defaults of StencilFace and Stencil, so the cache and GL agree face by face.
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
    // Scissor and viewport are not sent to GL here; a -1 rectangle never equals a real one, so the
    // first SetScissor with the test on and the first SetViewport always issue their call.
    scissor_ = Rect{-1, -1, -1, -1};
    viewport_ = Rect{-1, -1, -1, -1};
    program_ = 0;
    glUseProgram(0);
    vertexArray_ = 0;
    glBindVertexArray(0);
    arrayBuffer_ = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With vertex array 0 bound, its element binding is taken to be 0 as well.
    elementBuffer_ = 0;
    drawFramebuffer_ = 0;
    readFramebuffer_ = 0;
    // GL_FRAMEBUFFER binds both the draw and the read target, which is why both cached values
    // become 0.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Each unit gets its 2D and 3D bindings cleared and sampler object 0; marking the sampler
    // unknown makes the next SetSampler on that unit bind its object and send every parameter.
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindSampler(unit, 0);
        textures_[unit] = 0;
        volumes_[unit] = 0;
        samplerKnown_[unit] = false;
    }
    // The loop left the last unit active; unit 0 is made active again so that activeUnit_ matches
    // GL.
    activeUnit_ = 0;
    glActiveTexture(GL_TEXTURE0);
}

void GlStateCache::Invalidate()
{
    // Rather than marking fields unknown, the cache forgets by rewriting GL with Initialize's
    // values, which also flushes the held draws first.
    Initialize();
}

// Deleting a texture unbinds it in GL, so every unit in both the 2D and 3D tables that holds the
// name is set to 0 without a GL call; a later SetTexture with that name, once GL reuses it for a
// new object, is then not skipped as already bound.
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

// Same rule as ForgetTexture, for the array and element buffer bindings.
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
    // The enable switch, the factors and the equations are compared as three separate groups, so
    // only the calls for changed groups are issued and held draws flush only when something
    // differs; blend_ is overwritten at the end either way.
    if (blend.enabled != blend_.enabled) {
        Changing();
        blend.enabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    }
    if (blend.sourceColor != blend_.sourceColor || blend.destColor != blend_.destColor ||
        blend.sourceAlpha != blend_.sourceAlpha || blend.destAlpha != blend_.destAlpha) {
        Changing();
        glBlendFuncSeparate(blend.sourceColor, blend.destColor, blend.sourceAlpha, blend.destAlpha);
    }
    if (blend.colorEquation != blend_.colorEquation || blend.alphaEquation != blend_.alphaEquation) {
        Changing();
        glBlendEquationSeparate(blend.colorEquation, blend.alphaEquation);
    }
    blend_ = blend;
}

// argb holds alpha in bits 24-31 and red, green and blue below it; for 0x80FF0000, GL gets red
// 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
void GlStateCache::SetBlendColor(std::uint32_t argb)
{
    if (argb == blendColor_) {
        return;
    }
    blendColor_ = argb;
    Changing();
    glBlendColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 ((argb >> 24) & 0xFF) / 255.0f);
}

void GlStateCache::SetDepth(const Depth& depth)
{
    // As with SetBlend, the test switch, the function and the write mask are compared one by one,
    // and held draws flush only on a change.
    if (depth.testEnabled != depth_.testEnabled) {
        Changing();
        depth.testEnabled ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    if (depth.function != depth_.function) {
        Changing();
        glDepthFunc(depth.function);
    }
    if (depth.writeEnabled != depth_.writeEnabled) {
        Changing();
        glDepthMask(depth.writeEnabled ? GL_TRUE : GL_FALSE);
    }
    depth_ = depth;
}

void GlStateCache::SetStencil(const Stencil& stencil)
{
    if (stencil.enabled != stencil_.enabled) {
        Changing();
        stencil.enabled ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
    }
    // Function, reference and read mask go in one GL call and the three operations in another, so
    // each call is resent when any of its members changes; the faces are handled apart, so a
    // change to one face issues no call for the other.
    const auto setFace = [this](GLenum face, const StencilFace& wanted, const StencilFace& current) {
        if (wanted.function != current.function || wanted.reference != current.reference ||
            wanted.readMask != current.readMask) {
            Changing();
            glStencilFuncSeparate(face, wanted.function, wanted.reference, wanted.readMask);
        }
        if (wanted.fail != current.fail || wanted.depthFail != current.depthFail || wanted.pass != current.pass) {
            Changing();
            glStencilOpSeparate(face, wanted.fail, wanted.depthFail, wanted.pass);
        }
    };
    setFace(GL_FRONT, stencil.front, stencil_.front);
    setFace(GL_BACK, stencil.back, stencil_.back);
    if (stencil.writeMask != stencil_.writeMask) {
        Changing();
        glStencilMask(stencil.writeMask);
    }
    stencil_ = stencil;
}

void GlStateCache::SetCull(unsigned cullFace)
{
    // cullFace_ holds the GL face to cull, with 0 meaning culling is off. The enable is sent only
    // when coming from 0, because GL_CULL_FACE stays enabled while switching faces; for example,
    // GL_BACK followed by GL_FRONT issues only glCullFace(GL_FRONT).
    if (cullFace == cullFace_) {
        return;
    }
    Changing();
    if (cullFace == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        if (cullFace_ == 0) {
            glEnable(GL_CULL_FACE);
        }
        glCullFace(cullFace);
    }
    cullFace_ = cullFace;
}

void GlStateCache::SetFrontFace(unsigned mode)
{
    if (mode == frontFace_) {
        return;
    }
    Changing();
    glFrontFace(mode);
    frontFace_ = mode;
}

void GlStateCache::SetColorMask(unsigned rgbaBits)
{
    if (rgbaBits == colorMask_) {
        return;
    }
    Changing();
    // Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha; 0x7 writes colour but not alpha.
    glColorMask((rgbaBits & 1) != 0, (rgbaBits & 2) != 0, (rgbaBits & 4) != 0, (rgbaBits & 8) != 0);
    colorMask_ = rgbaBits;
}

void GlStateCache::SetScissor(bool enabled, const Rect& rect)
{
    if (enabled != scissorEnabled_) {
        Changing();
        enabled ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        scissorEnabled_ = enabled;
    }
    // While the test is off, the rectangle is neither compared nor sent, so scissor_ keeps the
    // last rectangle given with the test on, and the next enable resends the rectangle only if it
    // differs.
    if (enabled && !(rect == scissor_)) {
        Changing();
        glScissor(rect.x, rect.y, rect.width, rect.height);
        scissor_ = rect;
    }
}

void GlStateCache::SetViewport(const Rect& rect, float minZ, float maxZ)
{
    if (!(rect == viewport_)) {
        Changing();
        glViewport(rect.x, rect.y, rect.width, rect.height);
        viewport_ = rect;
    }
    // The depth range is compared apart from the rectangle, so a change to one does not resend the
    // other.
    if (minZ != minZ_ || maxZ != maxZ_) {
        Changing();
        glDepthRange(minZ, maxZ);
        minZ_ = minZ;
        maxZ_ = maxZ;
    }
}

void GlStateCache::SetProgram(unsigned program)
{
    if (program != program_) {
        Changing();
        glUseProgram(program);
        program_ = program;
    }
}

void GlStateCache::SetVertexArray(unsigned vertexArray)
{
    if (vertexArray != vertexArray_) {
        Changing();
        glBindVertexArray(vertexArray);
        vertexArray_ = vertexArray;
        // Binding a vertex array also switches GL's element buffer binding to the one stored in
        // that array, which the cache does not know; ~0u makes the next SetElementBuffer issue its
        // bind whatever name it passes.
        elementBuffer_ = ~0u;  // element binding belongs to the vertex array
    }
}

void GlStateCache::SetArrayBuffer(unsigned buffer)
{
    if (buffer != arrayBuffer_) {
        // The call is counted but held draws are not flushed, since attribute pointers keep their
        // own buffer.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        ++calls_;
        arrayBuffer_ = buffer;
    }
}

void GlStateCache::SetElementBuffer(unsigned buffer)
{
    if (buffer != elementBuffer_) {
        Changing();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        elementBuffer_ = buffer;
    }
}

void GlStateCache::SetDrawFramebuffer(unsigned framebuffer)
{
    if (framebuffer != drawFramebuffer_) {
        Changing();
        // Only the draw target is bound; the read binding is cached separately and changed by
        // SetReadFramebuffer.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        drawFramebuffer_ = framebuffer;
    }
}

void GlStateCache::SetReadFramebuffer(unsigned framebuffer)
{
    if (framebuffer != readFramebuffer_) {
        Changing();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        readFramebuffer_ = framebuffer;
    }
}

void GlStateCache::ActiveTexture(int unit)
{
    if (unit != activeUnit_) {
        // Choosing the active unit changes nothing a draw reads, so the call is counted without a
        // flush.
        glActiveTexture(GL_TEXTURE0 + unit);
        ++calls_;
        activeUnit_ = unit;
    }
}

void GlStateCache::SetTexture(int unit, unsigned texture, Target target)
{
    // A unit holds one 2D and one 3D binding at once, so the two are tracked in separate tables.
    unsigned& bound = target == Target::Volume ? volumes_[unit] : textures_[unit];
    if (bound != texture) {
        // glBindTexture acts on the active unit, so the unit is selected before the bind.
        ActiveTexture(unit);
        Changing();
        glBindTexture(target == Target::Volume ? GL_TEXTURE_3D : GL_TEXTURE_2D, texture);
        bound = texture;
    }
}

void GlStateCache::UseTexture(int unit, unsigned texture, Target target)
{
    // What follows changes the texture's contents, which a held draw may read.
    draws_.Flush();
    SetTexture(unit, texture, target);
    // SetTexture skips the unit switch when the binding is already cached, so this call is what
    // makes the unit active for the upload that follows.
    ActiveTexture(unit);
}

void GlStateCache::SetSampler(int unit, unsigned samplerObject, const Sampler& sampler)
{
    // The sampler object is bound only while the unit's sampler is unknown, which is after
    // Initialize or Invalidate; after that, each parameter is compared with samplers_[unit] and
    // sent only when it differs.
    if (!samplerKnown_[unit]) {
        Changing();
        glBindSampler(unit, samplerObject);
    }
    Sampler& current = samplers_[unit];
    // While the unit is unknown, all is true and every parameter is sent, because GL's values for
    // the object are not in the cache.
    const bool all = !samplerKnown_[unit];
    if (all || sampler.minFilter != current.minFilter) {
        Changing();
        glSamplerParameteri(samplerObject, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
    }
    if (all || sampler.magFilter != current.magFilter) {
        Changing();
        glSamplerParameteri(samplerObject, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
    }
    if (all || sampler.wrapS != current.wrapS) {
        Changing();
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_S, sampler.wrapS);
    }
    if (all || sampler.wrapT != current.wrapT) {
        Changing();
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_T, sampler.wrapT);
    }
    if (all || sampler.wrapR != current.wrapR) {
        Changing();
        glSamplerParameteri(samplerObject, GL_TEXTURE_WRAP_R, sampler.wrapR);
    }
    if (all || sampler.borderColor != current.borderColor) {
        const std::uint32_t c = sampler.borderColor;
        // The border colour is unpacked from ARGB in the same way as in SetBlendColor: 0xFF0000FF
        // gives red 0, green 0, blue 1.0 and alpha 1.0.
        const float color[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                                ((c >> 24) & 0xFF) / 255.0f};
        Changing();
        glSamplerParameterfv(samplerObject, GL_TEXTURE_BORDER_COLOR, color);
    }
    if (all || sampler.maxAnisotropy != current.maxAnisotropy) {
        Changing();
        glSamplerParameterf(samplerObject, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, sampler.maxAnisotropy);
    }
    if (all || sampler.lodBias != current.lodBias) {
        Changing();
        glSamplerParameterf(samplerObject, GL_TEXTURE_LOD_BIAS, sampler.lodBias);
    }
    if (all || sampler.minLod != current.minLod) {
        Changing();
        glSamplerParameterf(samplerObject, GL_TEXTURE_MIN_LOD, sampler.minLod);
    }
    current = sampler;
    // From here on the unit counts as known, until Initialize clears the flag.
    samplerKnown_[unit] = true;
}

}  // namespace Host
