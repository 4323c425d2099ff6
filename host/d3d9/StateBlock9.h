#pragma once

#include "host/d3d9/DeviceState.h"
#include "host/d3d9/IDirect3DStateBlock9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

class Device9;

// Holds a reference to its device and a full copy of the device's states.
class StateBlock9 final : public RefCounted<IDirect3DStateBlock9> {
public:
    explicit StateBlock9(Device9* device);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Capture() override;
    HRESULT Apply() override;

private:
    ~StateBlock9() override;

    Device9* device_;
    DeviceState saved_;
};

}  // namespace Host
