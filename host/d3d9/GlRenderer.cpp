/*
 * Runs a Direct3D 9 style device on an OpenGL 3.3 core context made on the device's SDL window.
 * Each device call takes the context with Acquire, which can wait for another thread to hand it
 * over, and ends with EndOfCall; Present, ShowFrame and EndFrame decide which thread keeps it
 * between frames. While the implicit back buffer matches the window, draws go straight into the
 * window, and windowColor_ and windowDepth_ record which surface's contents the window currently
 * holds, so that MoveIntoWindow and MoveOutOfWindow copy only when that changes. Framebuffers are
 * cached per attachment set, whole depth/stencil clears can be held until something needs them,
 * and user-pointer data goes through two stream buffers. Every method uses the shared cache_ and
 * its DrawBatch, and flushes held draws before it changes anything those draws still read.
 */
#include "host/d3d9/GlRenderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "host/d3d9/DeviceState.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlErrorChecks.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlProgramBuilder.h"
#include "host/d3d9/GlTranslation.h"
#include "host/d3d9/IndexBuffer9.h"
#include "host/d3d9/Program9.h"
#include "host/d3d9/Surface9.h"
#include "host/d3d9/Texture9.h"
#include "host/d3d9/VolumeTexture9.h"
#include "host/d3d9/VertexBuffer9.h"
#include "host/glcheck/GlDriverHold.h"

namespace Host {

namespace {

// Starting size of each of the two stream buffers; Stream grows a buffer when a single upload is
// larger than its capacity.
constexpr UINT kStreamBytes = 4u << 20;

// The window's lower-left width x height pixels into rgba (sized for them), rows top first.
void ReadWindowRows(GlStateCache& cache, UINT width, UINT height, std::vector<std::uint8_t>& rgba)
{
    // Held draws are issued first, so the pixels read include them.
    cache.Draws().Flush();
    // The window's read buffer is the one it draws into (its default).
    cache.SetReadFramebuffer(0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    // The window's rows run bottom first.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Swaps mirrored row pairs until the two indices meet: for height 4 it swaps rows 0 and 3,
    // then 1 and 2; for height 3 only 0 and 2; for height 0 or 1 nothing.
    for (UINT top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
        // Exchanges row top with row bottom - 1, rowBytes bytes each.
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                         rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                         rgba.begin() + static_cast<std::ptrdiff_t>((bottom - 1) * rowBytes));
    }
}

// A colour surface of a format without alpha keeps none in GL (see Surface9::PrepareGl).
bool StoresNoAlpha(const Surface9& surface)
{
    // An alpha swizzle of GL_ONE makes every read of alpha return 1, whatever the stored bits
    // hold.
    return surface.Format().swizzle[3] == GL_ONE;
}

// The size, component type and normalisation arguments that glVertexAttribPointer takes for one
// declaration type.
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// Maps a D3DDECLTYPE to its GL vertex format; any type not listed falls back to four floats.
AttributeFormat FormatOfType(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // A colour is B, G, R, A in memory.
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    // Not normalised: the shader reads the bytes as floats 0..255, as blend indices need.
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {4, GL_FLOAT, GL_FALSE};
    }
}

// A thread that ends with a context current lets go of it, so that other threads can take it.
struct LetGoAtExit {
    // Set only on threads that took the context, so other threads do nothing at exit.
    bool armed = false;
    ~LetGoAtExit()
    {
        // A thread that already let go must not release a context that has since become current
        // elsewhere.
        if (armed && SDL_GL_GetCurrentContext() != nullptr) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
        }
    }
};

// The thread_local guard is built once per thread; its destructor runs when the thread ends.
void LetGoAtThreadExit()
{
    static thread_local LetGoAtExit guard;
    guard.armed = true;
}

}  // namespace

// The device's HWND is the SDL window itself. On success the context has been initialised and is
// not current on any thread; on failure error says why and nullptr is returned.
std::unique_ptr<GlRenderer> GlRenderer::Create(HWND window, std::string& error)
{
    auto* sdlWindow = reinterpret_cast<SDL_Window*>(window);
    if (!sdlWindow || (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL) == 0) {
        error = "the device window is not an OpenGL window";
        return nullptr;
    }
    // The attributes must be set before SDL_GL_CreateContext, which reads them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Only check builds ask for a debug context, so that the debug-output callback has something
    // to hook into.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, kGlChecks ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) {
        error = SDL_GetError();
        return nullptr;
    }
    GlDriverHold::KeepLoaded();
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Initialize calls glClipControl, which is core from 4.5 and otherwise needs the extension: a
    // 4.1 context without it fails, as does any 3.2 context.
    const bool clipControl = major > 4 || (major == 4 && minor >= 5) || SDL_GL_ExtensionSupported("GL_ARB_clip_control");
    if (major < 3 || (major == 3 && minor < 3) || !clipControl) {
        error = "OpenGL 3.3 core with clip control is not available";
        // The context is released from this thread before it is deleted.
        SDL_GL_MakeCurrent(sdlWindow, nullptr);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    InstallGlDebugOutput();
    std::unique_ptr<GlRenderer> renderer(new GlRenderer(sdlWindow, context));
    // Runs while the new context is still current here.
    renderer->Initialize();
    // Left not current, so that the first device call's Acquire can take it on whichever thread
    // makes that call.
    SDL_GL_MakeCurrent(sdlWindow, nullptr);
    return renderer;
}

GlRenderer::GlRenderer(void* window, void* context) : window_(window), context_(context) {}

// Deletes the context; it is released first only when it is current on this thread.
GlRenderer::~GlRenderer()
{
    // Deleting the context frees every object made in it.
    if (SDL_GL_GetCurrentContext() == context_) {
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    }
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// Reads three limits and tests whether a framebuffer with two 4x4 RGBA16F colour attachments is
// complete. It binds and unbinds through GL directly, since Initialize calls it before
// cache_.Initialize starts tracking bindings.
void GlRenderer::ProbeCapabilities()
{
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &probed_.vertexTextureUnits);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &probed_.drawBuffers);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &probed_.volumeExtent);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 4, 4, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures[1], 0);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    // True only for GL_FRAMEBUFFER_COMPLETE; an unsupported combination is an answer, not an
    // error.
    probed_.floatTargetPairs = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
}

// Sets up the new context in order: clip control, the window's pixel format, pixel storage,
// probing, then the objects and state the cache tracks.
void GlRenderer::Initialize()
{
    // Upper-left origin and a 0..1 depth range: Direct3D's clip space, rows top first.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Bit size of one attachment of the bound framebuffer, or 0 when it has none (object type
    // GL_NONE), since a size query on an absent attachment is not made.
    const auto size = [](GLenum attachment, GLenum parameter) {
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        GLint bits = 0;
        if (type != GL_NONE) {
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, parameter, &bits);
        }
        return bits;
    };
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window's framebuffer names its attachments GL_BACK_LEFT, GL_DEPTH and GL_STENCIL.
    const GLint alphaBits = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    windowHasAlpha_ = alphaBits == 8;
    // A window with 8-bit RGB and either no alpha or 8-bit alpha; a 10-bit or 5-6-5 window fails,
    // and then nothing draws straight into it.
    windowFitsColor_ = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                       size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                       size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 && (alphaBits == 0 || windowHasAlpha_);
    // Depth must be exactly 24 bits with 8 of stencil, so that copies between the window and a
    // depth surface keep every bit.
    windowFitsDepth_ = size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == 24 &&
                       size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
    // Rows of any width are tightly packed, e.g. a 3-pixel RGB row of 9 bytes without padding to
    // 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ProbeCapabilities();
    // One vertex array serves every draw; SetupVertices rewrites only the attributes that change.
    glGenVertexArrays(1, &vertexArray_);
    // One sampler object per texture unit, set by BindTextures from that unit's sampler states.
    glGenSamplers(GlStateCache::kTextureUnits, samplers_);
    cache_.Initialize();
    cache_.SetVertexArray(vertexArray_);
    // A vertex without a colour is white; one without texture coordinates reads (0, 0).
    glVertexAttrib4f(kAttributeColor0, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(kAttributeColor1, 0.0f, 0.0f, 0.0f, 0.0f);
    // Both streams start empty with kStreamBytes of storage.
    for (StreamBuffer* stream : {&vertexStream_, &indexStream_}) {
        glGenBuffers(1, &stream->name);
        stream->capacity = kStreamBytes;
        stream->position = 0;
    }
    // Bound through the cache so it knows these bindings; glBufferData then allocates storage for
    // the bound buffer.
    cache_.SetArrayBuffer(vertexStream_.name);
    glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
    cache_.SetElementBuffer(indexStream_.name);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
}

// Called with the device lock held, before any GL work of a device call. Returns false when the
// context could not be taken in time; otherwise it also deletes objects queued by DeleteLater,
// which needs the context current.
bool GlRenderer::Acquire(std::unique_lock<std::mutex>& deviceLock)
{
    if (SDL_GL_GetCurrentContext() != context_ && !TakeContext(deviceLock)) {
        return false;
    }
    // Acquire pairs with the release store in DeleteLater, so a seen flag means the queued entries
    // are visible too.
    if (hasPending_.load(std::memory_order_acquire)) {
        DeletePending();
    }
    return true;
}

// Tries once; on failure retries until kHandOverWait has passed, each round unlocking the device
// lock so the holder can finish its call and let go, then waiting up to 2 ms for a hand-over
// signal.
bool GlRenderer::TakeContext(std::unique_lock<std::mutex>& deviceLock)
{
    auto* window = static_cast<SDL_Window*>(window_);
    auto* context = static_cast<SDL_GLContext>(context_);
    bool taken = SDL_GL_MakeCurrent(window, context) == 0;
    if (!taken) {
        // Current on another thread, which lets go at the end of its next device call (or when
        // it ends): it needs the device's lock for that. Polled as well, since a thread that
        // ends lets go without a word.
        const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
        // A non-zero count makes the holder's EndOfCall and EndFrame let go.
        waiting_.fetch_add(1);
        while (!taken && std::chrono::steady_clock::now() < deadline) {
            // Without unlocking, the holding thread could never enter the device call whose end
            // releases the context.
            deviceLock.unlock();
            {
                // handOverMutex_ exists only for the condition variable; the device lock is not
                // held while waiting.
                std::unique_lock wait(handOverMutex_);
                handedOver_.wait_for(wait, std::chrono::milliseconds(2));
            }
            deviceLock.lock();
            taken = SDL_GL_MakeCurrent(window, context) == 0;
        }
        waiting_.fetch_sub(1);
    }
    if (taken) {
        // Arms the release at thread exit for this thread.
        LetGoAtThreadExit();
    }
    return taken;
}

// Releases the context at the end of a device call when another thread waits for it, or when a
// different thread has been chosen as keeper by EndFrame; otherwise this thread keeps it.
void GlRenderer::EndOfCall()
{
    if (SDL_GL_GetCurrentContext() != context_) {
        return;
    }
    const auto self = std::this_thread::get_id();
    if (waiting_.load() > 0 || (keeper_ != std::thread::id{} && keeper_ != self)) {
        LetGo();
    }
}

// Does nothing unless the context is current on this thread. Held draws are issued while it still
// is, then the context is released and waiters are woken.
void GlRenderer::LetGo()
{
    if (SDL_GL_GetCurrentContext() != context_) {
        return;
    }
    cache_.Draws().Flush();
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    {
        std::lock_guard wake(handOverMutex_);
    }
    handedOver_.notify_all();
}

// Decides after each frame whether this thread keeps the context. A thread keeps it only from its
// second consecutive Present on, and only while nobody waits; a first Present from a new thread
// lets go.
void GlRenderer::EndFrame()
{
    // Letting go flushes the whole frame to the rasteriser: only a thread that presents frame
    // after frame keeps the context, unless another thread waits for it.
    const auto self = std::this_thread::get_id();
    const bool keep = lastPresenter_ == self && waiting_.load() == 0;
    lastPresenter_ = self;
    keeper_ = keep ? self : std::thread::id{};
    if (!keep) {
        LetGo();
    }
}

bool GlRenderer::IsRenderingThread() const
{
    return SDL_GL_GetCurrentContext() == context_;
}

// May run on any thread without the context; the name is deleted on the next Acquire of the
// rendering thread.
void GlRenderer::DeleteLater(ObjectKind kind, unsigned name)
{
    std::lock_guard lock(pendingMutex_);
    pending_.emplace_back(kind, name);
    hasPending_.store(true, std::memory_order_release);
}

// Swaps the queue out under pendingMutex_, so GL deletion runs without the lock; names queued
// meanwhile wait for the next Acquire.
void GlRenderer::DeletePending()
{
    std::vector<std::pair<ObjectKind, unsigned>> pending;
    {
        std::lock_guard lock(pendingMutex_);
        pending.swap(pending_);
        hasPending_.store(false, std::memory_order_release);
    }
    // A held draw may read what goes.
    cache_.Draws().Flush();
    for (const auto& [kind, name] : pending) {
        switch (kind) {
        case ObjectKind::Texture:
        case ObjectKind::Renderbuffer: {
            // Framebuffers that used the image go with it.
            for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
                const bool uses = it->depth == name || std::find(std::begin(it->colors), std::end(it->colors), name) !=
                                                           std::end(it->colors);
                if (uses) {
                    if (heldClear_.mask != 0 && it->name == heldClear_.framebuffer) {
                        IssueHeldClear();
                    }
                    glDeleteFramebuffers(1, &it->name);
                    // The cache drops the name so that a later object reusing it is not taken as
                    // already bound.
                    cache_.ForgetFramebuffer(it->name);
                    it = framebuffers_.erase(it);
                } else {
                    ++it;
                }
            }
            // Textures and renderbuffers have separate name spaces, so the kind is checked before
            // clearing windowColor_ or windowDepth_.
            if (name == windowColor_ && kind == ObjectKind::Texture) {
                windowColor_ = 0;
            }
            if (name == windowDepth_ && kind == ObjectKind::Renderbuffer) {
                windowDepth_ = 0;
            }
            // A held clear of the deleted depth surface is dropped.
            if (name == heldClear_.surface && kind == ObjectKind::Renderbuffer) {
                heldClear_ = HeldClear{};
            }
            if (kind == ObjectKind::Texture) {
                glDeleteTextures(1, &name);
                cache_.ForgetTexture(name);
            } else {
                glDeleteRenderbuffers(1, &name);
            }
            break;
        }
        // Attribute bindings on the deleted buffer are reset; enabled with buffer 0 never matches
        // a wanted binding, so a new buffer reusing the name still gets glVertexAttribPointer, and
        // a disabled one gets glDisableVertexAttribArray.
        case ObjectKind::Buffer:
            for (AttributeBinding& binding : attributes_) {
                if (binding.buffer == name) {
                    binding = AttributeBinding{};
                    binding.enabled = true;  // forces the next setup to look again
                }
            }
            glDeleteBuffers(1, &name);
            cache_.ForgetBuffer(name);
            break;
        case ObjectKind::Program:
            glDeleteProgram(name);
            cache_.ForgetProgram(name);
            break;
        }
    }
}

// Returns a framebuffer attaching exactly the given surfaces, calling PrepareGl on each. A cached
// one with the same colour names, levels and depth is reused; a new one is bound as the draw
// framebuffer through the cache, so callers set their own binding afterwards.
unsigned GlRenderer::FramebufferFor(const Targets& targets)
{
    Framebuffer wanted;
    for (int i = 0; i < 4; ++i) {
        if (targets.colors[i]) {
            wanted.colors[i] = targets.colors[i]->PrepareGl();
            wanted.levels[i] = targets.colors[i]->Level();
        }
    }
    if (targets.depthStencil) {
        wanted.depth = targets.depthStencil->PrepareGl();
    }
    for (const Framebuffer& framebuffer : framebuffers_) {
        if (std::equal(std::begin(framebuffer.colors), std::end(framebuffer.colors), std::begin(wanted.colors)) &&
            std::equal(std::begin(framebuffer.levels), std::end(framebuffer.levels), std::begin(wanted.levels)) &&
            framebuffer.depth == wanted.depth) {
            return framebuffer.name;
        }
    }
    glGenFramebuffers(1, &wanted.name);
    cache_.SetDrawFramebuffer(wanted.name);
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei drawBufferCount = 0;
    for (int i = 0; i < 4; ++i) {
        // Draw buffers follow the attachment slots, e.g. colours in slots 0 and 2 give
        // {ATTACHMENT0, NONE, ATTACHMENT2} with count 3.
        if (wanted.colors[i] != 0) {
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, wanted.colors[i],
                                   static_cast<GLint>(wanted.levels[i]));
            drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
            drawBufferCount = i + 1;
        }
    }
    glDrawBuffers(drawBufferCount, drawBuffers);
    if (wanted.depth != 0) {
        // A depth surface is a renderbuffer attached to depth and stencil together.
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, wanted.depth);
    }
    CheckGlFramebuffer(GL_DRAW_FRAMEBUFFER, "FramebufferFor");
    framebuffers_.push_back(wanted);
    return wanted.name;
}

// True when drawing can go straight into the window: an implicit RGBA8 render target as the only
// colour, an implicit depth surface only when the window's depth fits, and the window's drawable
// exactly the target's size. For example, a 1280x720 back buffer in a window resized to 1920x1080
// fails, so draws go to its texture.
bool GlRenderer::CanDrawToWindow(const Targets& targets)
{
    Surface9* color = targets.colors[0];
    if (!windowFitsColor_ || !color || !color->IsImplicit() || color->GetKind() != Surface9::Kind::RenderTarget ||
        color->Format().internalFormat != GL_RGBA8 || targets.colors[1] || targets.colors[2] || targets.colors[3]) {
        return false;
    }
    // A window without alpha can stand in only for a surface that keeps no alpha, since the alpha
    // written would be lost.
    if (!windowHasAlpha_ && !StoresNoAlpha(*color)) {
        return false;
    }
    if (targets.depthStencil && (!windowFitsDepth_ || !targets.depthStencil->IsImplicit())) {
        return false;
    }
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &windowWidth, &windowHeight);
    return static_cast<UINT>(windowWidth) == color->Width() && static_cast<UINT>(windowHeight) == color->Height();
}

// Copies the given buffers between the window and framebuffer, in the direction intoWindow says,
// over width x height. Held draws and any held clear are issued first, scissoring is disabled and
// the masks opened so the blit copies everything.
void GlRenderer::CopyWithWindow(bool intoWindow, unsigned framebuffer, unsigned mask, int width, int height)
{
    cache_.Draws().Flush();
    // The copy reads or overwrites what a held clear stands for.
    IssueHeldClear();
    cache_.SetReadFramebuffer(intoWindow ? framebuffer : 0);
    cache_.SetDrawFramebuffer(intoWindow ? 0 : framebuffer);
    // Blits obey the scissor test and the write masks.
    cache_.SetScissor(false, GlStateCache::Rect{});
    if (mask & GL_COLOR_BUFFER_BIT) {
        cache_.SetColorMask(0xF);
    }
    if (mask & GL_DEPTH_BUFFER_BIT) {
        GlStateCache::Depth depth;
        depth.writeEnabled = true;
        cache_.SetDepth(depth);
        GlStateCache::Stencil stencil;
        stencil.writeMask = 0xFFFFFFFFu;
        cache_.SetStencil(stencil);
    }
    // The destination rows run height to 0, mirroring y between the window's bottom-first rows and
    // the texture's top-first rows.
    glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, mask, GL_NEAREST);
    ++frameCopies_;
}

// Precondition: CanDrawToWindow(targets) holds, so colours[0] is set. Each surface is copied into
// the window only when the window does not already hold its contents; afterwards the window's copy
// is the current one and the texture is stale.
void GlRenderer::MoveIntoWindow(const Targets& targets)
{
    Surface9& color = *targets.colors[0];
    const unsigned colorName = color.PrepareGl();
    const int width = static_cast<int>(color.Width());
    const int height = static_cast<int>(color.Height());
    if (windowColor_ != colorName) {
        Targets source;
        source.colors[0] = &color;
        CopyWithWindow(true, FramebufferFor(source), GL_COLOR_BUFFER_BIT, width, height);
        windowColor_ = colorName;
    }
    if (targets.depthStencil) {
        const unsigned depthName = targets.depthStencil->PrepareGl();
        if (windowDepth_ != depthName) {
            Targets source;
            source.depthStencil = targets.depthStencil;
            CopyWithWindow(true, FramebufferFor(source), GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, width, height);
            windowDepth_ = depthName;
        }
    }
}

void GlRenderer::PlaceInWindow(const Targets& targets)
{
    if (CanDrawToWindow(targets)) {
        MoveIntoWindow(targets);
    }
}

// Every given surface whose contents the window holds is copied back into its texture and the
// record cleared, so later reads or draws of the texture see the current contents.
void GlRenderer::MoveOutOfWindow(const Targets& targets)
{
    for (Surface9* color : targets.colors) {
        if (color && windowColor_ != 0 && color->PrepareGl() == windowColor_) {
            Targets destination;
            destination.colors[0] = color;
            CopyWithWindow(false, FramebufferFor(destination), GL_COLOR_BUFFER_BIT, static_cast<int>(color->Width()),
                           static_cast<int>(color->Height()));
            windowColor_ = 0;
        }
    }
    Surface9* depth = targets.depthStencil;
    if (depth && windowDepth_ != 0 && depth->PrepareGl() == windowDepth_) {
        Targets destination;
        destination.depthStencil = depth;
        CopyWithWindow(false, FramebufferFor(destination), GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                       static_cast<int>(depth->Width()), static_cast<int>(depth->Height()));
        windowDepth_ = 0;
    }
}

// Makes the targets the draw destination, either the window or a cached framebuffer, and records
// the size that TargetRect, Clear and Draw use.
void GlRenderer::BindTargets(const Targets& targets)
{
    // The size comes from the first colour target, or from the depth surface when there is none;
    // with neither it is 0 x 0.
    Surface9* first = targets.colors[0] ? targets.colors[0] : targets.depthStencil;
    targetWidth_ = first ? first->Width() : 0;
    targetHeight_ = first ? first->Height() : 0;
    drawingToWindow_ = CanDrawToWindow(targets);
    // 0x7 keeps alpha unwritten when a surface without alpha is drawn in a window with alpha, so
    // the window's alpha stays 1; otherwise all four channels are writable.
    writableChannels_ = drawingToWindow_ && windowHasAlpha_ && StoresNoAlpha(*targets.colors[0]) ? 0x7 : 0xF;
    if (drawingToWindow_) {
        MoveIntoWindow(targets);
        cache_.SetDrawFramebuffer(0);
        // Mirroring y turns Direct3D's clockwise front faces counter-clockwise.
        cache_.SetFrontFace(GL_CCW);
    } else {
        MoveOutOfWindow(targets);
        cache_.SetDrawFramebuffer(FramebufferFor(targets));
        cache_.SetFrontFace(GL_CW);
    }
}

// Mirrors a rectangle's y only when drawing to the window: with height 600, y 100 and height 50
// become y 450.
GlStateCache::Rect GlRenderer::TargetRect(int x, int y, int width, int height) const
{
    if (drawingToWindow_) {
        y = static_cast<int>(targetHeight_) - (y + height);
    }
    return GlStateCache::Rect{x, y, width, height};
}

// Clears the rectangles, clipped to the viewport, of the colour and depth/stencil buffers the
// flags select. Depth and stencil are cleared only when there is a depth surface.
void GlRenderer::Clear(const Targets& targets, const D3DVIEWPORT9& viewport, DWORD count, const D3DRECT* rects,
                       DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    cache_.Draws().Flush();
    BindTargets(targets);
    // Clearing touches the viewport only, and of it only the given rectangles.
    const LONG left = static_cast<LONG>(viewport.X);
    const LONG top = static_cast<LONG>(viewport.Y);
    const LONG right = left + static_cast<LONG>(viewport.Width);
    const LONG bottom = top + static_cast<LONG>(viewport.Height);
    GLbitfield depthStencil = 0;
    if (targets.depthStencil) {
        depthStencil |= (flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0;
        depthStencil |= (flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0;
    }
    // A depth surface larger than the colour target is never treated as wholly cleared, since an
    // unscissored clear would reach past the target's area. The surface is non-null here whenever
    // depthStencil is set.
    const bool depthMatchesTarget =
        depthStencil == 0 ||
        (targets.depthStencil->Width() == targetWidth_ && targets.depthStencil->Height() == targetHeight_);
    const bool wholeTarget = left == 0 && top == 0 && right == static_cast<LONG>(targetWidth_) &&
                             bottom == static_cast<LONG>(targetHeight_) && depthMatchesTarget;
    if (depthStencil != 0) {
        const unsigned surface = targets.depthStencil->PrepareGl();
        // Only a clear of the whole target without rectangles is held, and only while holding is
        // enabled.
        if (holdClears_ && wholeTarget && (count == 0 || !rects)) {
            // One clear is held at a time; a later whole clear of the same surface replaces what
            // it clears of the held one.
            if (heldClear_.mask != 0 && heldClear_.surface != surface) {
                IssueHeldClear();
            }
            heldClear_.surface = surface;
            heldClear_.framebuffer = cache_.DrawFramebuffer();
            // Bits accumulate, so a depth clear followed by a stencil clear of the same surface
            // becomes one held clear of both.
            heldClear_.mask |= depthStencil;
            if (depthStencil & GL_DEPTH_BUFFER_BIT) {
                heldClear_.depth = std::clamp(z, 0.0f, 1.0f);
            }
            if (depthStencil & GL_STENCIL_BUFFER_BIT) {
                heldClear_.stencil = static_cast<int>(stencil & 0xFF);
            }
            // Nothing of depth or stencil is cleared now; only colour may follow.
            depthStencil = 0;
        } else {
            // A partial clear must not overtake a held clear of the same surface, so the held one
            // goes first.
            IssueHeldClearOf(targets.depthStencil);
        }
    }
    GLbitfield mask = depthStencil;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // A target without alpha in a window with alpha keeps alpha at 1: clearing it to 1 with all
        // channels writable is the same result, and a clear of every channel needs no drawing.
        const bool keepAlphaOne = (writableChannels_ & 0x8) == 0;
        cache_.SetColorMask(keepAlphaOne ? 0xF : writableChannels_);
        // D3DCOLOR is ARGB in a 32-bit value: 0x80FF0000 gives red 1, green 0, blue 0, alpha
        // 128/255.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     keepAlphaOne ? 1.0f : ((color >> 24) & 0xFF) / 255.0f);
    }
    if (depthStencil & GL_DEPTH_BUFFER_BIT) {
        GlStateCache::Depth depth;
        depth.writeEnabled = true;
        cache_.SetDepth(depth);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (depthStencil & GL_STENCIL_BUFFER_BIT) {
        GlStateCache::Stencil all;
        all.writeMask = 0xFFFFFFFFu;
        cache_.SetStencil(all);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
    }
    // Reached when the depth/stencil part was held and no colour clear was asked for.
    if (mask == 0) {
        return;
    }
    // Clips one rectangle to the viewport and clears it; an empty result (e.g. x2 <= x1) is
    // skipped.
    const auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max(x1, left);
        y1 = std::max(y1, top);
        x2 = std::min(x2, right);
        y2 = std::min(y2, bottom);
        if (x2 <= x1 || y2 <= y1) {
            return;
        }
        // A clear of the whole target (and of a depth surface of its size) needs no scissor,
        // which lets the driver clear without drawing.
        const bool whole = x1 == 0 && y1 == 0 && x2 == static_cast<LONG>(targetWidth_) &&
                           y2 == static_cast<LONG>(targetHeight_) && depthMatchesTarget;
        cache_.SetScissor(!whole, whole ? GlStateCache::Rect{} : TargetRect(x1, y1, x2 - x1, y2 - y1));
        glClear(mask);
        if (mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) {
            // Counts depth/stencil clears actually issued.
            ++depthStencilClears_;
        }
    };
    // No count or no rectangles means the whole viewport.
    if (count == 0 || !rects) {
        clearRect(left, top, right, bottom);
    } else {
        for (DWORD i = 0; i < count; ++i) {
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        }
    }
}

// Issues the held depth/stencil clear, if any, on the framebuffer it was held for, and restores
// the draw binding afterwards. heldClear_ is reset before any GL work, so nothing issues the same
// clear twice.
void GlRenderer::IssueHeldClear()
{
    if (heldClear_.mask == 0) {
        return;
    }
    const HeldClear clear = std::exchange(heldClear_, HeldClear{});
    const unsigned bound = cache_.DrawFramebuffer();
    cache_.SetDrawFramebuffer(clear.framebuffer);
    if (clear.mask & GL_DEPTH_BUFFER_BIT) {
        GlStateCache::Depth depth;
        depth.writeEnabled = true;
        cache_.SetDepth(depth);
        glClearDepth(clear.depth);
    }
    if (clear.mask & GL_STENCIL_BUFFER_BIT) {
        GlStateCache::Stencil all;
        all.writeMask = 0xFFFFFFFFu;
        cache_.SetStencil(all);
        glClearStencil(clear.stencil);
    }
    cache_.SetScissor(false, GlStateCache::Rect{});
    // Held draws are issued before the clear.
    cache_.Draws().Flush();
    glClear(clear.mask);
    ++depthStencilClears_;
    cache_.SetDrawFramebuffer(bound);
}

// Issues the held clear only when it belongs to the given depth surface; a null surface does
// nothing.
void GlRenderer::IssueHeldClearOf(Surface9* depthStencil)
{
    if (heldClear_.mask != 0 && depthStencil && depthStencil->PrepareGl() == heldClear_.surface) {
        IssueHeldClear();
    }
}

// Whatever is held is issued before the switch, so disabling holding leaves no clear held.
void GlRenderer::SetHoldingClears(bool enabled)
{
    IssueHeldClear();
    holdClears_ = enabled;
}

// Translates the render states into the cache's blend, depth, stencil, cull, colour mask and
// viewport state.
void GlRenderer::ApplyRenderStates(const DeviceState& state, Surface9* depthStencil)
{
    const DWORD* rs = state.renderStates;
    const bool hasDepth = depthStencil != nullptr;
    const GlStateCache::Depth depth = DepthFromStates(rs, hasDepth);
    const GlStateCache::Stencil stencil = StencilFromStates(rs, hasDepth);
    // Without its test GL neither reads nor writes depth or stencil.
    if (depth.testEnabled || stencil.enabled) {
        // A draw that tests depth or stencil needs the held clear of its surface done first.
        IssueHeldClearOf(depthStencil);
    }
    cache_.SetBlend(BlendFromStates(rs));
    cache_.SetBlendColor(rs[D3DRS_BLENDFACTOR]);
    cache_.SetDepth(depth);
    cache_.SetStencil(stencil);
    cache_.SetCull(CullFromStates(rs));
    // The Direct3D write mask is narrowed by the target: COLORWRITEENABLE 0xF with
    // writableChannels_ 0x7 gives 0x7.
    cache_.SetColorMask(rs[D3DRS_COLORWRITEENABLE] & writableChannels_);
    // The scissor is always disabled for draws.
    cache_.SetScissor(false, GlStateCache::Rect{});
    const D3DVIEWPORT9& vp = state.viewport;
    // The viewport is mirrored like any rectangle when drawing to the window.
    cache_.SetViewport(TargetRect(static_cast<int>(vp.X), static_cast<int>(vp.Y), static_cast<int>(vp.Width),
                                  static_cast<int>(vp.Height)),
                       vp.MinZ, vp.MaxZ);
}

// Binds, for each unit the program samples, its 2D or volume texture and sets the other kind to 0,
// so a unit never keeps a texture of the other kind from an earlier draw; any other resource type
// leaves both unbound.
void GlRenderer::BindTextures(const DeviceState& state, const std::vector<int>& units)
{
    for (int unit : units) {
        unsigned name = 0;
        unsigned volume = 0;
        if (IDirect3DBaseTexture9* base = state.textures[unit].Get()) {
            if (base->GetType() == D3DRTYPE_TEXTURE) {
                name = static_cast<Texture9*>(base)->PrepareGl();
            } else if (base->GetType() == D3DRTYPE_VOLUMETEXTURE) {
                volume = static_cast<VolumeTexture9*>(base)->PrepareGl();
            }
        }
        cache_.SetTexture(unit, name);
        cache_.SetTexture(unit, volume, GlStateCache::Target::Volume);
        cache_.SetSampler(unit, samplers_[unit], SamplerFromStates(state.samplerStates[unit]));
    }
}

// Appends bytes to the vertex or index stream at the next multiple of alignment and returns that
// byte offset. alignment must be non-zero. Example: position 10 with alignment 12 gives offset 12,
// and the next position is 12 + size.
UINT GlRenderer::Stream(unsigned target, const void* bytes, UINT size, UINT alignment)
{
    StreamBuffer& stream = target == GL_ARRAY_BUFFER ? vertexStream_ : indexStream_;
    if (target == GL_ARRAY_BUFFER) {
        cache_.SetArrayBuffer(stream.name);
    } else {
        cache_.SetElementBuffer(stream.name);
    }
    UINT position = (stream.position + alignment - 1) / alignment * alignment;
    // Written as position > capacity - size so that position + size cannot wrap around.
    if (size > stream.capacity || position > stream.capacity - size) {
        // Full: start on fresh storage while draws still read the old one.
        stream.capacity = std::max(stream.capacity, size);
        cache_.Draws().Flush();
        // glBufferData gives the buffer new storage, and writing restarts at 0.
        glBufferData(target, stream.capacity, nullptr, GL_STREAM_DRAW);
        position = 0;
    }
    // Held draws read what came before position: they can stay held.
    void* mapped = glMapBufferRange(target, position, size,
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (mapped) {
        std::memcpy(mapped, bytes, size);
        glUnmapBuffer(target);
    }
    stream.position = position + size;
    return position;
}

// Points the vertex array's attributes at the streams the declaration names. userBuffer set means
// user-pointer vertices in that buffer with userStride, read from stream 0 only. vertexEnd bounds
// the vertices read, UINT_MAX meaning no bound.
void GlRenderer::SetupVertices(const DeviceState& state, const std::vector<D3DVERTEXELEMENT9>& elements,
                               unsigned userBuffer, UINT userStride, UINT vertexEnd)
{
    // The largest element (four floats) bounds the bytes read of the last vertex.
    constexpr std::uint64_t kLargestElementBytes = 16;
    AttributeBinding wanted[kAttributeCount];
    for (const D3DVERTEXELEMENT9& element : elements) {
        const int location = AttributeLocation(element.Usage, element.UsageIndex);
        // The first element for a location wins; unknown usages are skipped.
        if (location < 0 || wanted[location].enabled) {
            continue;
        }
        AttributeBinding& binding = wanted[location];
        if (userBuffer != 0) {
            if (element.Stream != 0) {
                continue;
            }
            binding.buffer = userBuffer;
            binding.offset = element.Offset;
            binding.stride = static_cast<int>(userStride);
        } else {
            IDirect3DVertexBuffer9* buffer = state.streams[element.Stream].Get();
            if (!buffer) {
                continue;
            }
            binding.offset = state.streamOffsets[element.Stream] + element.Offset;
            binding.stride = static_cast<int>(state.streamStrides[element.Stream]);
            UINT readEnd = UINT_MAX;
            // Bytes a draw may read from the buffer: offset 0, vertexEnd 100 and stride 32 give 0
            // + 99 * 32 + 16 = 3184, capped at UINT_MAX.
            if (vertexEnd != UINT_MAX && vertexEnd > 0) {
                const std::uint64_t end = std::uint64_t{binding.offset} +
                                          std::uint64_t{vertexEnd - 1} * state.streamStrides[element.Stream] +
                                          kLargestElementBytes;
                readEnd = static_cast<UINT>(std::min<std::uint64_t>(end, UINT_MAX));
            }
            binding.buffer = static_cast<VertexBuffer9*>(buffer)->PrepareGl(readEnd);
            binding.readEnd = readEnd;
        }
        binding.enabled = true;
        binding.type = element.Type;
    }
    cache_.SetVertexArray(vertexArray_);
    for (int location = 0; location < kAttributeCount; ++location) {
        const AttributeBinding& binding = wanted[location];
        AttributeBinding& current = attributes_[location];
        // Only attributes whose binding changed are rewritten, after held draws are issued, since
        // they read the vertex array's current state.
        if (binding.enabled != current.enabled || (binding.enabled && !(binding.buffer == current.buffer &&
                                                                         binding.offset == current.offset &&
                                                                         binding.stride == current.stride &&
                                                                         binding.type == current.type))) {
            cache_.Draws().Flush();
            if (binding.enabled) {
                const AttributeFormat format = FormatOfType(static_cast<BYTE>(binding.type));
                cache_.SetArrayBuffer(binding.buffer);
                // With the buffer bound, the pointer argument is a byte offset into it.
                glVertexAttribPointer(location, format.size, format.type, format.normalized, binding.stride,
                                      reinterpret_cast<const void*>(binding.offset));
                if (!current.enabled) {
                    glEnableVertexAttribArray(location);
                }
            } else {
                glDisableVertexAttribArray(location);
            }
            current = binding;
        }
        // The read bound is taken even when nothing else changed, as Draw reports it for the held
        // draw.
        current.readEnd = binding.readEnd;
    }
}

// Prepares targets, states, program, uniforms and textures, then adds one draw to the batch
// instead of issuing it; a program that fails to build drops the draw.
void GlRenderer::Draw(const Targets& targets, const DeviceState& state, Program9& program,
                      const std::vector<D3DVERTEXELEMENT9>& elements, const DrawCall& call,
                      const ShaderRegisterFiles* registers)
{
    BindTargets(targets);
    ApplyRenderStates(state, targets.depthStencil);
    // With alpha testing off the program is built for D3DCMP_ALWAYS.
    const DWORD alphaFunc = state.renderStates[D3DRS_ALPHATESTENABLE] ? state.renderStates[D3DRS_ALPHAFUNC]
                                                                       : static_cast<DWORD>(D3DCMP_ALWAYS);
    if (program.PrepareGl(alphaFunc) == 0) {
        return;
    }
    // Half a pixel in clip units (2 / size per pixel), less 1/256 pixel so that no edge lands on
    // a pixel centre: the rasteriser's tie rule then cannot differ from Direct3D's top-left rule.
    constexpr float kShift = 2.0f * (0.5f - 1.0f / 256.0f);
    const float halfPixel[2] = {state.viewport.Width ? kShift / state.viewport.Width : 0.0f,
                                state.viewport.Height ? -kShift / state.viewport.Height : 0.0f};
    LayerUniforms layer;
    layer.halfPixel[0] = halfPixel[0];
    layer.halfPixel[1] = halfPixel[1];
    layer.flipY = drawingToWindow_ ? -1.0f : 1.0f;
    layer.targetHeight = static_cast<float>(targetHeight_);
    // Only the low 8 bits of ALPHAREF count.
    layer.alphaRef = static_cast<int>(state.renderStates[D3DRS_ALPHAREF] & 0xFF);
    // The point size limits are floats stored bit for bit in the DWORD render states.
    std::memcpy(&layer.pointSizeRange[0], &state.renderStates[D3DRS_POINTSIZE_MIN], sizeof(float));
    std::memcpy(&layer.pointSizeRange[1], &state.renderStates[D3DRS_POINTSIZE_MAX], sizeof(float));
    layer.pointSprite = state.renderStates[D3DRS_POINTSPRITEENABLE] ? 1.0f : 0.0f;
    program.SetLayerUniforms(layer);
    if (registers && program.UsesRegisterFiles()) {
        program.UploadRegisters(*registers);
    }
    // Shader pairs write their point size; the fixed programs leave GL's size of 1.
    const bool programPointSize = program.UsesRegisterFiles();
    if (programPointSize != programPointSize_) {
        cache_.Draws().Flush();
        programPointSize ? glEnable(GL_PROGRAM_POINT_SIZE) : glDisable(GL_PROGRAM_POINT_SIZE);
        programPointSize_ = programPointSize;
    }
    const bool wireframe = state.renderStates[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    if (wireframe != wireframe_) {
        cache_.Draws().Flush();
        glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
        wireframe_ = wireframe;
    }
    BindTextures(state, program.SamplerUnits());

    DrawBatch& draws = cache_.Draws();
    DrawBatch::Draw draw;
    draw.mode = GlPrimitiveMode(call.type);
    draw.indexed = call.indexed;
    draw.indexType = call.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    draw.count = static_cast<int>(call.vertexCount);
    if (call.userVertices) {
        // Aligning to the stride makes the offset a whole number of vertices: offset 960 with
        // stride 32 gives first vertex 30.
        const UINT offset = Stream(GL_ARRAY_BUFFER, call.userVertices, call.userVertexBytes, call.userStride);
        SetupVertices(state, elements, vertexStream_.name, call.userStride, UINT_MAX);
        const int first = static_cast<int>(offset / call.userStride);
        if (call.userIndices) {
            // For indexed user draws first is the byte offset of the streamed indices, and the
            // streamed vertices' position moves into baseVertex.
            draw.first =
                Stream(GL_ELEMENT_ARRAY_BUFFER, call.userIndices, call.vertexCount * call.indexSize, call.indexSize);
            draw.baseVertex = first + call.baseVertex;
        } else {
            draw.first = static_cast<std::uintptr_t>(first);
        }
        // The streams are written ahead of what held draws read (or start afresh, which issues them).
        draws.Add(draw);
        return;
    }
    // A draw of indices may read any vertex; one of vertices reads up to its last.
    const std::uint64_t lastVertexEnd = std::uint64_t{call.startVertex} + call.vertexCount;
    SetupVertices(state, elements, 0, 0,
                  call.indexed ? UINT_MAX : static_cast<UINT>(std::min<std::uint64_t>(lastVertexEnd, UINT_MAX)));
    unsigned indexBuffer = 0;
    if (call.indexed) {
        indexBuffer = static_cast<IndexBuffer9*>(state.indices.Get())->PrepareGl();
        cache_.SetElementBuffer(indexBuffer);
        // A byte offset into the index buffer: start index 6 with 2-byte indices gives 12.
        draw.first = static_cast<std::uintptr_t>(call.startIndex) * call.indexSize;
        draw.baseVertex = call.baseVertex;
    } else {
        draw.first = call.startVertex;
    }
    draws.Add(draw);
    // Records which buffers the held draw reads and up to which byte, for the batch's later
    // checks.
    for (const AttributeBinding& binding : attributes_) {
        if (binding.enabled) {
            draws.NoteRead(binding.buffer, binding.readEnd);
        }
    }
    if (indexBuffer != 0) {
        draws.NoteRead(indexBuffer);
    }
}

// Shows the back buffer: straight away when the window already holds it at the right size, else
// after a blit into the window.
void GlRenderer::Present(Surface9& backBuffer, int swapInterval)
{
    cache_.Draws().Flush();
    auto* window = static_cast<SDL_Window*>(window_);
    // The swap interval is set only when it changes.
    if (swapInterval != swapInterval_) {
        SDL_GL_SetSwapInterval(swapInterval);
        swapInterval_ = swapInterval;
    }
    Targets source;
    source.colors[0] = &backBuffer;
    const int width = static_cast<int>(backBuffer.Width());
    const int height = static_cast<int>(backBuffer.Height());
    if (windowColor_ != 0 && windowColor_ == backBuffer.PrepareGl()) {
        if (CanDrawToWindow(source)) {
            // Drawn straight into the window: nothing to copy.
            ShowFrame();
            return;
        }
        MoveOutOfWindow(source);  // the window changed size since
    }
    cache_.SetReadFramebuffer(FramebufferFor(source));
    cache_.SetDrawFramebuffer(0);
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    cache_.SetScissor(false, GlStateCache::Rect{});
    cache_.SetColorMask(0xF);
    // A window of another size (full screen over the desktop) shows the whole back buffer,
    // scaled with its proportions kept and centred on black.
    int left = 0;
    int bottom = 0;
    int shownWidth = windowWidth;
    int shownHeight = windowHeight;
    if (width != windowWidth || height != windowHeight) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Compares aspect ratios without division: a 1920x1080 window showing 800x600 has 1152000
        // > 864000, so the width shrinks to 1080 * 800 / 600 = 1440 and left is 240.
        if (static_cast<long long>(windowWidth) * height > static_cast<long long>(windowHeight) * width) {
            shownWidth = static_cast<int>(static_cast<long long>(windowHeight) * width / std::max(height, 1));
            left = (windowWidth - shownWidth) / 2;
        } else {
            shownHeight = static_cast<int>(static_cast<long long>(windowWidth) * height / std::max(width, 1));
            bottom = (windowHeight - shownHeight) / 2;
        }
    }
    // The back buffer's rows run top first; the window's bottom first.
    glBlitFramebuffer(0, 0, width, height, left, bottom + shownHeight, left + shownWidth, bottom, GL_COLOR_BUFFER_BIT,
                      width == shownWidth && height == shownHeight ? GL_NEAREST : GL_LINEAR);
    ++frameCopies_;
    ShowFrame();
}

void GlRenderer::ShowFrame()
{
    // The frame goes to the rasteriser now. A swap of an off-screen surface does not send it, and
    // a thread that keeps the context would otherwise bin frame after frame into one growing
    // batch (tens of megabytes of fresh scratch memory) that is drawn only when it overflows.
    glFlush();
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    // Decides, after the swap, whether this thread keeps the context.
    EndFrame();
}

// Copies a rectangle between two colour surfaces. Both are moved out of the window first, so each
// texture holds its current contents; both store rows top first, so the rectangles pass through
// unmirrored.
void GlRenderer::Blit(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect,
                      bool linear)
{
    cache_.Draws().Flush();
    Targets both;
    both.colors[0] = &source;
    both.colors[1] = &destination;
    MoveOutOfWindow(both);
    Targets from;
    from.colors[0] = &source;
    Targets to;
    to.colors[0] = &destination;
    const unsigned read = FramebufferFor(from);
    const unsigned draw = FramebufferFor(to);
    cache_.SetReadFramebuffer(read);
    cache_.SetDrawFramebuffer(draw);
    // Blits obey the scissor test and the colour mask.
    cache_.SetScissor(false, GlStateCache::Rect{});
    cache_.SetColorMask(0xF);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                      destRect.top, destRect.right, destRect.bottom, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
}

// Reads the window's whole drawable as RGBA8 rows top first; a negative size from SDL becomes 0.
// It always returns true.
bool GlRenderer::ReadWindow(std::vector<std::uint8_t>& rgba, UINT& width, UINT& height)
{
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &windowWidth, &windowHeight);
    width = static_cast<UINT>(std::max(windowWidth, 0));
    height = static_cast<UINT>(std::max(windowHeight, 0));
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    ReadWindowRows(cache_, width, height, rgba);
    return true;
}

// Reads a colour surface as RGBA8; a depth surface gives false. A surface whose contents are in
// the window is read from the window instead of its stale texture.
bool GlRenderer::ReadPixels(Surface9& surface, std::vector<std::uint8_t>& rgba)
{
    cache_.Draws().Flush();
    if (surface.GetKind() == Surface9::Kind::DepthStencil) {
        return false;
    }
    const UINT width = surface.Width();
    const UINT height = surface.Height();
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (windowColor_ != 0 && surface.PrepareGl() == windowColor_) {
        ReadWindowRows(cache_, width, height, rgba);
        return true;
    }
    Targets source;
    source.colors[0] = &surface;
    cache_.SetReadFramebuffer(FramebufferFor(source));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return true;
}

// Reads a colour surface as floats; it returns false for a depth surface or one whose contents are
// in the window.
bool GlRenderer::ReadFloatPixels(Surface9& surface, std::vector<float>& rgba)
{
    cache_.Draws().Flush();
    if (surface.GetKind() == Surface9::Kind::DepthStencil || (windowColor_ != 0 && surface.PrepareGl() == windowColor_)) {
        return false;
    }
    const UINT width = surface.Width();
    const UINT height = surface.Height();
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0.0f);
    Targets source;
    source.colors[0] = &surface;
    cache_.SetReadFramebuffer(FramebufferFor(source));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_FLOAT, rgba.data());
    return true;
}

}  // namespace Host
