#pragma once

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;
class IDirect3DSurface9;

// Swap chain 0 of a device: its back buffer and its presentation. Same threads as the device.
class IDirect3DSwapChain9 : public ID3D9Unknown {
public:
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion,
                            DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    // Add-references the device.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};
