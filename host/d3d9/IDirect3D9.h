#pragma once

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/ID3D9Unknown.h"

class IDirect3DDevice9;

// The Direct3D object: adapters, their modes and capabilities, and device creation.
class IDirect3D9 : public ID3D9Unknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    // focusWindow or the parameters' hDeviceWindow is the window whose OpenGL context the
    // device draws with (an SDL window created with OpenGL). The calling thread ends up with no
    // context current; the first drawing call makes it current on the rendering thread.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

// Null when no OpenGL 3.3 core context with clip control can be had.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
