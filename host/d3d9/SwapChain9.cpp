/*
 * Forwards swap-chain calls to the device obtained from the shared part. Each call takes a device
 * reference, makes the matching device call, releases the reference and returns that call's
 * result. If the shared part yields no device, the call returns D3DERR_INVALIDCALL.
 */
#include "host/d3d9/SwapChain9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/IDirect3DDevice9.h"

namespace Host {

HRESULT SwapChain9::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion,
                            DWORD)
{
    IDirect3DDevice9* device = nullptr;
    if (FAILED(shared_->GetDevice(&device))) {
        return D3DERR_INVALIDCALL;
    }
    const HRESULT result = device->Present(sourceRect, destRect, destWindow, dirtyRegion);
    device->Release();
    return result;
}

HRESULT SwapChain9::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    IDirect3DDevice9* device = nullptr;
    if (FAILED(shared_->GetDevice(&device))) {
        return D3DERR_INVALIDCALL;
    }
    // Always asks for swap chain 0, whatever this object stands for.
    const HRESULT result = device->GetBackBuffer(0, backBuffer, type, surface);
    device->Release();
    return result;
}

HRESULT SwapChain9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

}  // namespace Host
