#include "host/d3d9/IndexBuffer9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

IndexBuffer9::IndexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool)
    : shared_(std::move(shared)), storage_(length), usage_(usage), format_(format), pool_(pool)
{
    if (pool_ == D3DPOOL_DEFAULT) {
        ++shared_->defaultPoolResources;
    }
}

IndexBuffer9::~IndexBuffer9()
{
    storage_.ReleaseGl(*shared_->renderer);
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT IndexBuffer9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

void IndexBuffer9::PreLoad()
{
    if (shared_->renderer->IsRenderingThread()) {
        PrepareGl();
    }
}

HRESULT IndexBuffer9::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return storage_.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT IndexBuffer9::Unlock() { return storage_.Unlock(); }

HRESULT IndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, storage_.Size()};
    return D3D_OK;
}

unsigned IndexBuffer9::PrepareGl() { return storage_.PrepareGl(*shared_->renderer, GL_ELEMENT_ARRAY_BUFFER); }

}  // namespace Host
