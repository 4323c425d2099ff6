#pragma once

#include "host/d3d9/IDirect3D9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

// Adapter 0 is the display of SDL's video subsystem; devices draw with OpenGL in a window.
class Direct3D9 final : public RefCounted<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    Direct3D9();

private:
    ~Direct3D9() override;
};

}  // namespace Host
