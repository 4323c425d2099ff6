#pragma once

#include <memory>

class IDirect3DStateBlock9;

namespace GX4 {
class D3D9DeviceContext;
}

namespace Orrery {

// Captures the device state in the device context's state block when made and applies it back
// when it ends, undoing whatever a draw changed in between. Without a context or a block (lost
// device) it does nothing. Game thread, inside the frame.
class ScopedStateBlock {
public:
    explicit ScopedStateBlock(const std::shared_ptr<GX4::D3D9DeviceContext>& context);
    ~ScopedStateBlock();
    ScopedStateBlock(const ScopedStateBlock&) = delete;
    ScopedStateBlock& operator=(const ScopedStateBlock&) = delete;

private:
    std::shared_ptr<GX4::D3D9DeviceContext> context_;
    IDirect3DStateBlock9* block_ = nullptr;
};

}  // namespace Orrery
