/*
 * Guards the one device pointer that resources ask for: SetDevice stores it and GetDevice hands it
 * out add-referenced, both under the same lock.
 */
#include "host/d3d9/DeviceShared.h"

#include "host/d3d9/GlRenderer.h"
#include "host/d3d9/IDirect3DDevice9.h"

namespace Host {

DeviceShared::DeviceShared(std::unique_ptr<GlRenderer> glRenderer) : renderer(std::move(glRenderer)) {}

DeviceShared::~DeviceShared() = default;

HRESULT DeviceShared::GetDevice(IDirect3DDevice9** out)
{
    if (!out) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    *out = device_;
    if (!device_) {
        return D3DERR_INVALIDCALL;
    }
    device_->AddRef();
    return D3D_OK;
}

void DeviceShared::SetDevice(IDirect3DDevice9* device)
{
    std::lock_guard lock(mutex_);
    device_ = device;
}

}  // namespace Host
