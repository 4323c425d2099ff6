#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/GlStateCache.h"

namespace Host {

struct DeviceState;
class Program9;
class Surface9;

// The OpenGL side of a device: its context, the translation of Direct3D states into GL state
// (through the state cache), render targets as framebuffer objects, streamed vertices and
// presentation. Everything but DeleteLater and IsRenderingThread runs on the rendering thread,
// the thread that has the context current (Acquire makes it so).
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
    bool Acquire();
    bool IsRenderingThread() const;
    // Any thread: the object is deleted on the rendering thread later.
    void DeleteLater(ObjectKind kind, unsigned name);
    GlStateCache& Cache() { return cache_; }

    void Clear(const Targets& targets, const D3DVIEWPORT9& viewport, DWORD count, const D3DRECT* rects,
               DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // Draws with program (never null: the device passes its fixed program for the fixed path).
    void Draw(const Targets& targets, const DeviceState& state, Program9& program,
              const std::vector<D3DVERTEXELEMENT9>& elements, const DrawCall& call);
    // Shows the back buffer in the window (interval 0 does not wait for the vertical blank) and
    // leaves no context current: the next frame may be drawn by another thread.
    void Present(Surface9& backBuffer, int swapInterval);
    // Copies a rectangle of one colour surface to a rectangle of another, scaled with linear or
    // nearest filtering.
    void Blit(Surface9& source, const RECT& sourceRect, Surface9& destination, const RECT& destRect, bool linear);
    // The surface's pixels as R, G, B, A bytes, rows top first. False for a depth surface.
    bool ReadPixels(Surface9& surface, std::vector<std::uint8_t>& rgba);

private:
    GlRenderer(void* window, void* context);
    void Initialize();
    void DeletePending();
    unsigned FramebufferFor(const Targets& targets);
    void BindTargets(const Targets& targets);
    void ApplyRenderStates(const DeviceState& state, bool hasDepth);
    void BindTextures(const DeviceState& state, const std::vector<int>& units);
    void SetupVertices(const DeviceState& state, const std::vector<D3DVERTEXELEMENT9>& elements,
                       unsigned userBuffer, UINT userStride);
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
    };
    struct StreamBuffer {
        unsigned name = 0;
        UINT capacity = 0;
        UINT position = 0;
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
    D3DVIEWPORT9 viewport_{};
    UINT targetWidth_ = 0;
    UINT targetHeight_ = 0;

    std::mutex pendingMutex_;
    std::atomic<bool> hasPending_{false};
    std::vector<std::pair<ObjectKind, unsigned>> pending_;
};

}  // namespace Host
