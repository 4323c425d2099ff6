#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;

namespace Host {

class GlRenderer;

// What a device shares with its resources. Resources hold it, not the device, so that the
// device's reference count stays the caller's; the OpenGL context lives until the last holder
// lets go.
struct DeviceShared {
    explicit DeviceShared(std::unique_ptr<GlRenderer> glRenderer);
    ~DeviceShared();

    // Add-references the device; D3DERR_INVALIDCALL once it is gone.
    HRESULT GetDevice(IDirect3DDevice9** out);
    void SetDevice(IDirect3DDevice9* device);

    std::unique_ptr<GlRenderer> renderer;
    // D3DPOOL_DEFAULT resources the caller made (the implicit surfaces are not counted): Reset
    // fails while any is alive.
    std::atomic<int> defaultPoolResources{0};

private:
    std::mutex mutex_;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace Host
