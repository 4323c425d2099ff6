/*
 * Answers QueryInterface for this layer's objects. The requested id picks an interface, and a
 * dynamic_cast checks that the object implements it. On success the object gains one reference. An
 * unlisted id, or an interface the object lacks, gives E_NOINTERFACE with the out pointer set to
 * null.
 */
#include "host/d3d9/D3D9InterfaceIds.h"

#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DShader9.h"
#include "host/d3d9/IDirect3DSurface9.h"
#include "host/d3d9/IDirect3DSwapChain9.h"
#include "host/d3d9/IDirect3DTexture9.h"

namespace Host {

namespace {

// Null when self does not implement Interface; otherwise the cast also moves the pointer to that
// base within the object.
template <class Interface>
void* As(IUnknown* self)
{
    return dynamic_cast<Interface*>(self);
}

}  // namespace

HRESULT QueryD3D9Interface(IUnknown* self, const GUID& iid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    void* found = nullptr;
    if (iid == IID_IUnknown) {
        found = self;
    } else if (iid == IID_IDirect3DDevice9) {
        found = As<IDirect3DDevice9>(self);
    } else if (iid == IID_IDirect3DResource9) {
        found = As<IDirect3DResource9>(self);
    } else if (iid == IID_IDirect3DBaseTexture9) {
        found = As<IDirect3DBaseTexture9>(self);
    } else if (iid == IID_IDirect3DTexture9) {
        found = As<IDirect3DTexture9>(self);
    } else if (iid == IID_IDirect3DSurface9) {
        found = As<IDirect3DSurface9>(self);
    } else if (iid == IID_IDirect3DPixelShader9) {
        found = As<IDirect3DPixelShader9>(self);
    } else if (iid == IID_IDirect3DSwapChain9) {
        found = As<IDirect3DSwapChain9>(self);
    }
    *object = found;
    if (!found) {
        return E_NOINTERFACE;
    }
    // The reference is counted on self, the same object whatever interface pointer went out.
    self->AddRef();
    return S_OK;
}

}  // namespace Host
