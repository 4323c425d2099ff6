#pragma once

#include <memory>

#include "host/d3d9/IDirect3DSwapChain9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

// Forwards to its device, which it reaches through the shared part (so holding a swap chain
// does not keep the device alive, and calls fail once the device is gone).
class SwapChain9 final : public RefCounted<IDirect3DSwapChain9> {
public:
    explicit SwapChain9(std::shared_ptr<DeviceShared> shared) : shared_(std::move(shared)) {}

    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion,
                    DWORD flags) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

private:
    ~SwapChain9() override = default;

    std::shared_ptr<DeviceShared> shared_;
};

}  // namespace Host
