#include "host/d3d9/D3D9TestHooks.h"

#include <mutex>

#include "host/d3d9/Device9.h"

namespace Host::D3D9TestHooks {

namespace {

// The mutex guards the other three fields, and every accessor below takes it before touching them.
struct Hooks {
    std::mutex mutex;
    std::optional<D3DCAPS9> caps;
    std::optional<D3DDISPLAYMODE> displayMode;
    // Counts down by one per TakeCreateDeviceFailure; zero or less lets creation go ahead.
    int createFailures = 0;
};

// A function-local static is built on its first use, whichever thread or static initialiser gets
// there first.
Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

// What the OpenGL 3.3 backend offers, in the platform's terms.
D3DCAPS9 RealCaps()
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxTextureAspectRatio = 8192;
    caps.MaxAnisotropy = 16;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxStreams = kD3DStreamCount;
    caps.MaxStreamStride = 255;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.MaxPointSize = 256.0f;
    // A device reports what its OpenGL context offers instead.
    caps.MaxVolumeExtent = 256;
    caps.MaxVertexTextureSamplers = 4;
    caps.FloatTargetPairs = TRUE;
    return caps;
}

}  // namespace

void SetCaps(std::optional<D3DCAPS9> caps)
{
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().caps = caps;
}

void SetDisplayMode(std::optional<D3DDISPLAYMODE> mode)
{
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().displayMode = mode;
}

// Replaces any count still pending rather than adding to it; zero or less cancels the pending
// failures.
void FailNextCreateDevices(int count)
{
    std::lock_guard lock(TheHooks().mutex);
    TheHooks().createFailures = count;
}

void ForceDeviceLoss(IDirect3DDevice9* device, UINT pollsBeforeResettable)
{
    static_cast<Device9*>(device)->ForceLoss(pollsBeforeResettable);
}

void IssueInvalidGlEnum(IDirect3DDevice9* device)
{
    static_cast<Device9*>(device)->IssueInvalidGlEnum();
}

std::uint64_t GlStateCallCount(IDirect3DDevice9* device)
{
    return static_cast<Device9*>(device)->GlStateCallCount();
}

std::uint64_t GlDrawCallCount(IDirect3DDevice9* device)
{
    return static_cast<Device9*>(device)->GlDrawCallCount();
}

void SetDrawBatching(IDirect3DDevice9* device, bool enabled)
{
    static_cast<Device9*>(device)->SetDrawBatching(enabled);
}

std::uint64_t GlDepthStencilClearCount(IDirect3DDevice9* device)
{
    return static_cast<Device9*>(device)->GlDepthStencilClearCount();
}

void SetHoldingClears(IDirect3DDevice9* device, bool enabled)
{
    static_cast<Device9*>(device)->SetHoldingClears(enabled);
}

std::uint64_t FrameCopyCount(IDirect3DDevice9* device)
{
    return static_cast<Device9*>(device)->FrameCopyCount();
}

D3DCAPS9 CurrentCaps()
{
    std::lock_guard lock(TheHooks().mutex);
    // Copies the override under the lock, so a concurrent SetCaps cannot change it halfway through
    // the read.
    return TheHooks().caps ? *TheHooks().caps : RealCaps();
}

bool CapsOverridden()
{
    std::lock_guard lock(TheHooks().mutex);
    return TheHooks().caps.has_value();
}

bool ReadFloatPixels(IDirect3DDevice9* device, IDirect3DSurface9* surface, std::vector<float>& rgba, UINT& width,
                     UINT& height)
{
    // A null device gives false and leaves rgba, width and height untouched.
    return device && static_cast<Device9*>(device)->ReadFloatPixels(surface, rgba, width, height);
}

std::optional<D3DDISPLAYMODE> DisplayModeOverride()
{
    std::lock_guard lock(TheHooks().mutex);
    return TheHooks().displayMode;
}

bool TakeCreateDeviceFailure()
{
    std::lock_guard lock(TheHooks().mutex);
    // The check and the decrement happen under one lock, so a count of 2 gives true to exactly two
    // callers, even on separate threads.
    if (TheHooks().createFailures > 0) {
        --TheHooks().createFailures;
        return true;
    }
    return false;
}

}  // namespace Host::D3D9TestHooks
