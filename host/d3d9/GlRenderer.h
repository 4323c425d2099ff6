#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/GlStateCache.h"

namespace Host {

struct DeviceState;
class Program9;
class Surface9;
struct ShaderRegisterFiles;

// The OpenGL side of a device: its context, the translation of Direct3D states into GL state
// (through the state cache), render targets as framebuffer objects, streamed vertices and
// presentation. Everything but DeleteLater and IsRenderingThread runs on the rendering thread,
// the thread that has the context current (Acquire makes it so), under the device's lock.
//
// The context is current on one thread at a time, and letting go of it flushes the frame to the
// rasteriser. A thread that presents frame after frame keeps it across frames. Another thread
// that needs it waits (with the device's lock given up) until the holder lets go at the end of
// its next device call; a thread that presents only now and then, or visits a thread that keeps
// the context, lets go at once. A thread that ends with the context current lets go of it.
//
// The device's implicit back buffer and depth-stencil surface are drawn straight into the
// window's own framebuffer when the window has their size and pixel format: programs then mirror
// y in clip space (the window's rows run bottom first) and front faces turn counter-clockwise,
// and Present only sends the frame to the rasteriser and swaps. Their contents move between the
// window and their own GL objects (one flipped copy) when they are used another way: with other
// targets, a depth-stencil surface of the caller's, a window of another size (Present then
// scales the back buffer into it).
class GlRenderer {
public:
    enum class ObjectKind { Texture, Buffer, Renderbuffer, Program };
    // The texture unit used to create and fill textures; units below it are sampler slots.
    static constexpr int kUploadUnit = GlStateCache::kTextureUnits - 1;

    struct Targets {
        Surface9* colors[4] = {};
        Surface9* depthStencil = nullptr;
    };

    struct DrawCall {
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        UINT vertexCount = 0;  // vertices (or indices when indexed) the primitives use
        UINT startVertex = 0;
        bool indexed = false;
        UINT indexSize = 2;
        UINT startIndex = 0;
        INT baseVertex = 0;
        // Vertices from the caller's memory (the *UP draws): stream 0 is these bytes.
        const void* userVertices = nullptr;
        UINT userVertexBytes = 0;
        UINT userStride = 0;
        const void* userIndices = nullptr;
    };

    // Creates the context on the window (an SDL window made with OpenGL), sets it up and leaves
    // no context current on the calling thread. Null with a reason in error on failure.
    static std::unique_ptr<GlRenderer> Create(HWND window, std::string& error);
    ~GlRenderer();

    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Makes the context current on the calling thread and deletes what was released meanwhile.
    // When another thread holds it, waits with deviceLock unlocked until it lets go (false after
    // kHandOverWait).
    bool Acquire(std::unique_lock<std::mutex>& deviceLock);
    // The end of a device call that acquired: lets go when another thread waits, or when the
    // calling thread visits one that keeps the context.
    void EndOfCall();
    // Lets go of the context if the calling thread holds it.
    void LetGo();

    // Puts the implicit surfaces into the window ahead of their first use (when they fit it), so
    // that the first frame does not pay for making their GL objects and for the first copy, for
    // which the driver may compile a program. The context must be current.
    void PlaceInWindow(const Targets& targets);

    // One device call's use of the context: Acquire on construction, EndOfCall on destruction.
    class Use {
    public:
        Use(GlRenderer& renderer, std::unique_lock<std::mutex>& deviceLock)
            : renderer_(renderer), acquired_(renderer.Acquire(deviceLock))
        {
        }
        ~Use()
        {
            if (acquired_) renderer_.EndOfCall();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        explicit operator bool() const { return acquired_; }

    private:
        GlRenderer& renderer_;
        bool acquired_;
    };
    static constexpr auto kHandOverWait = std::chrono::seconds(2);
    bool IsRenderingThread() const;

    // What OpenGL offers beyond the 3.3 core minimum, probed once when the context is made.
    struct Capabilities {
        int vertexTextureUnits = 0;
        int drawBuffers = 0;
        bool floatTargetPairs = false;  // two RGBA16F colour attachments form a complete framebuffer
        int volumeExtent = 0;
    };
    const Capabilities& Probed() const { return probed_; }
    // Any thread: the object is deleted on the rendering thread later.
    void DeleteLater(ObjectKind kind, unsigned name);
    GlStateCache& Cache() { return cache_; }

    void Clear(const Targets& targets, const D3DVIEWPORT9& viewport, DWORD count, const D3DRECT* rects,
               DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // Draws with program (never null: the device passes its fixed program for the fixed path);
    // a shader pair's program takes its constants from registers.
    void Draw(const Targets& targets, const DeviceState& state, Program9& program,
              const std::vector<D3DVERTEXELEMENT9>& elements, const DrawCall& call,
              const ShaderRegisterFiles* registers = nullptr);
    // Shows the back buffer in the window (interval 0 does not wait for the vertical blank). The
    // context stays current when the calling thread also presented the frame before and nobody
    // waits for it; otherwise Present lets go, so that another thread may draw the next frame.
    void Present(Surface9& backBuffer, int swapInterval);
    // Copies a rectangle of one colour surface to a rectangle of another, scaled with linear or
    // nearest filtering.
    void Blit(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect, bool linear);
    // The surface's pixels as R, G, B, A bytes, rows top first. False for a depth surface.
    bool ReadPixels(Surface9& surface, std::vector<std::uint8_t>& rgba);
    bool ReadFloatPixels(Surface9& surface, std::vector<float>& rgba);
    // The window's pixels the same way.
    bool ReadWindow(std::vector<std::uint8_t>& rgba, UINT& width, UINT& height);
    // Whole-frame copies between the window and the back buffer (Present's scaling copy and the
    // moves of implicit surface contents) so far.
    std::uint64_t FrameCopyCount() const { return frameCopies_; }
    // Clears of depth or stencil issued to GL so far.
    std::uint64_t DepthStencilClearCount() const { return depthStencilClears_; }
    // Off: every clear is issued at once, as a reference for the pixels of held ones.
    void SetHoldingClears(bool enabled);

private:
    GlRenderer(void* window, void* context);
    void Initialize();
    void ProbeCapabilities();
    void DeletePending();
    bool TakeContext(std::unique_lock<std::mutex>& deviceLock);
    void EndFrame();
    // Sends the frame drawn to the rasteriser, swaps the window's buffers and ends the frame.
    void ShowFrame();
    unsigned FramebufferFor(const Targets& targets);
    void BindTargets(const Targets& targets);
    // Whether the targets are the implicit surfaces and can be the window's framebuffer.
    bool CanDrawToWindow(const Targets& targets);
    // Moves implicit surface contents into the window, or out of it for the targets given.
    void MoveIntoWindow(const Targets& targets);
    void MoveOutOfWindow(const Targets& targets);
    // Issues the held clear (see HeldClear), or only when it is of this depth-stencil surface.
    void IssueHeldClear();
    void IssueHeldClearOf(Surface9* depthStencil);
    // A flipped whole-surface copy between the window and a framebuffer object.
    void CopyWithWindow(bool intoWindow, unsigned framebuffer, unsigned mask, int width, int height);
    // A rectangle of the bound target in GL's window coordinates (mirrored in the window).
    GlStateCache::Rect TargetRect(int x, int y, int width, int height) const;
    void ApplyRenderStates(const DeviceState& state, Surface9* depthStencil);
    void BindTextures(const DeviceState& state, const std::vector<int>& units);
    // vertexEnd: one past the last vertex the draw reads from the streams (UINT_MAX: any).
    void SetupVertices(const DeviceState& state, const std::vector<D3DVERTEXELEMENT9>& elements,
                       unsigned userBuffer, UINT userStride, UINT vertexEnd);
    // Copies bytes into a streaming buffer at an offset that is a multiple of alignment.
    UINT Stream(unsigned target, const void* bytes, UINT size, UINT alignment);

    struct Framebuffer {
        unsigned colors[4] = {};
        unsigned levels[4] = {};
        unsigned depth = 0;
        unsigned name = 0;
    };
    struct AttributeBinding {
        bool enabled = false;
        unsigned buffer = 0;
        std::uintptr_t offset = 0;
        int stride = 0;
        int type = -1;
        unsigned readEnd = UINT_MAX;  // of the last draw: one past the last byte it reads
    };
    struct StreamBuffer {
        unsigned name = 0;
        UINT capacity = 0;
        UINT position = 0;
    };

    // A clear of a whole depth-stencil surface, held until a draw tests its depth or stencil or
    // it is used another way: a 2D frame clears depth and never tests it, and on a software
    // rasteriser every clear is a pass over each pixel (one of depth alone, which keeps stencil,
    // reads each pixel as well). Issued into the framebuffer it was made for, which shows the
    // surface where its contents are: copies between the window and a framebuffer object issue
    // it first.
    struct HeldClear {
        unsigned surface = 0;      // GL name of the depth-stencil surface
        unsigned framebuffer = 0;  // the draw framebuffer to clear it through
        unsigned mask = 0;         // GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT; 0: none held
        float depth = 1.0f;
        int stencil = 0;
    };

    void* window_;
    void* context_;
    GlStateCache cache_;
    unsigned vertexArray_ = 0;
    unsigned samplers_[GlStateCache::kTextureUnits] = {};
    StreamBuffer vertexStream_;
    StreamBuffer indexStream_;
    std::vector<Framebuffer> framebuffers_;
    AttributeBinding attributes_[16];
    int swapInterval_ = -1;
    UINT targetWidth_ = 0;
    UINT targetHeight_ = 0;
    // The window's pixel format: 8-bit colour channels, with or without alpha; 24-bit depth with
    // 8-bit stencil.
    bool windowFitsColor_ = false;
    bool windowHasAlpha_ = false;
    bool windowFitsDepth_ = false;
    Capabilities probed_;
    // GL names of the implicit surfaces whose contents the window holds now (0: none).
    unsigned windowColor_ = 0;
    unsigned windowDepth_ = 0;
    bool drawingToWindow_ = false;
    // Colour channels draws and clears may write: a back buffer without alpha drawn into a window
    // with alpha keeps the window's alpha at 1, as its own texture would read.
    unsigned writableChannels_ = 0xF;
    std::uint64_t frameCopies_ = 0;
    HeldClear heldClear_;
    bool holdClears_ = true;
    std::uint64_t depthStencilClears_ = 0;
    bool programPointSize_ = false;
    bool wireframe_ = false;

    // Threads waiting for the context; the thread that kept it at its last Present (no id: none).
    std::atomic<int> waiting_{0};
    std::mutex handOverMutex_;
    std::condition_variable handedOver_;
    std::thread::id lastPresenter_;
    std::thread::id keeper_;

    std::mutex pendingMutex_;
    std::atomic<bool> hasPending_{false};
    std::vector<std::pair<ObjectKind, unsigned>> pending_;
};

}  // namespace Host
