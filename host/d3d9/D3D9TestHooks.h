#pragma once

// Hooks for tests of code that uses the stand-in: configurable capabilities and display mode,
// failing device creation, a forced device loss, measures of the GL state and draw calls issued,
// and drawing without batches.

#include <cstdint>
#include <optional>
#include <vector>

#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;
class IDirect3DSurface9;

namespace Host::D3D9TestHooks {

// Capabilities that Direct3D objects and devices report from now on; nullopt: the real ones.
void SetCaps(std::optional<D3DCAPS9> caps);
// The adapter display mode reported from now on; nullopt: the display's.
void SetDisplayMode(std::optional<D3DDISPLAYMODE> mode);
// The next count CreateDevice calls fail with D3DERR_NOTAVAILABLE.
void FailNextCreateDevices(int count);
// The device becomes lost: Present fails with D3DERR_DEVICELOST and TestCooperativeLevel
// answers D3DERR_DEVICELOST for pollsBeforeResettable calls, then D3DERR_DEVICENOTRESET until a
// Reset succeeds.
void ForceDeviceLoss(IDirect3DDevice9* device, UINT pollsBeforeResettable);
// GL state calls the device's state cache has issued so far.
std::uint64_t GlStateCallCount(IDirect3DDevice9* device);
// GL draw calls the device has issued so far (consecutive draws in one state are one call).
std::uint64_t GlDrawCallCount(IDirect3DDevice9* device);
// Off: the device issues every draw on its own, as a reference for the pixels of batched draws.
void SetDrawBatching(IDirect3DDevice9* device, bool enabled);
// Clears of depth or stencil the device has issued to GL so far (a whole one is held until a
// draw tests depth or stencil, or the surface is used another way).
std::uint64_t GlDepthStencilClearCount(IDirect3DDevice9* device);
// Off: the device issues every clear at once, as a reference for the pixels of held ones.
void SetHoldingClears(IDirect3DDevice9* device, bool enabled);
// Makes one GL call with an invalid enum on the device's context (a deliberate GL error).
void IssueInvalidGlEnum(IDirect3DDevice9* device);
// Whole-frame copies between the device's back buffer and its window so far (none while the
// device draws straight into the window).
std::uint64_t FrameCopyCount(IDirect3DDevice9* device);

// Reads a colour target (a render-target texture level or a stand-alone target) back as
// R, G, B, A floats, rows top first. Rendering thread.
bool ReadFloatPixels(IDirect3DDevice9* device, IDirect3DSurface9* surface, std::vector<float>& rgba, UINT& width,
                     UINT& height);

// Read by the stand-in itself.
D3DCAPS9 CurrentCaps();
// True while SetCaps holds capabilities: devices then report them as they are, unprobed.
bool CapsOverridden();
std::optional<D3DDISPLAYMODE> DisplayModeOverride();
bool TakeCreateDeviceFailure();

}  // namespace Host::D3D9TestHooks
