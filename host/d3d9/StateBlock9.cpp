/*
 * A state block keeps its device alive through a reference taken in the constructor and dropped in
 * the destructor. Capture copies the device's states into saved_, and Apply writes them back.
 */
#include "host/d3d9/StateBlock9.h"

#include "host/d3d9/Device9.h"

namespace Host {

StateBlock9::StateBlock9(Device9* device) : device_(device)
{
    device_->AddRef();
}

StateBlock9::~StateBlock9()
{
    saved_.ReleaseObjects();
    device_->Release();
}

HRESULT StateBlock9::GetDevice(IDirect3DDevice9** device)
{
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    *device = device_;
    // The caller receives its own reference and must release it.
    device_->AddRef();
    return D3D_OK;
}

HRESULT StateBlock9::Capture()
{
    device_->CopyState(saved_);
    return D3D_OK;
}

HRESULT StateBlock9::Apply()
{
    device_->ApplyState(saved_);
    return D3D_OK;
}

}  // namespace Host
