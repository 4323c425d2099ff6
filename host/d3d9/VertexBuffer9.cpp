#include "host/d3d9/VertexBuffer9.h"

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

VertexBuffer9::VertexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf,
                             D3DPOOL pool)
    : shared_(std::move(shared)), storage_(length), usage_(usage), fvf_(fvf), pool_(pool)
{
    if (pool_ == D3DPOOL_DEFAULT) {
        ++shared_->defaultPoolResources;
    }
}

VertexBuffer9::~VertexBuffer9()
{
    storage_.ReleaseGl(*shared_->renderer);
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT VertexBuffer9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

void VertexBuffer9::PreLoad()
{
    if (shared_->renderer->IsRenderingThread()) {
        PrepareGl();
    }
}

HRESULT VertexBuffer9::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return storage_.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT VertexBuffer9::Unlock() { return storage_.Unlock(); }

HRESULT VertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, storage_.Size(), fvf_};
    return D3D_OK;
}

unsigned VertexBuffer9::PrepareGl() { return storage_.PrepareGl(*shared_->renderer, GL_ARRAY_BUFFER); }

}  // namespace Host
