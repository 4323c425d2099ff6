/*
 * Builds a vertex buffer on a BufferStorage bound to the GL array-buffer target. GetDesc reports
 * the pool and size from that storage and the usage and FVF code given at creation.
 */
#include "host/d3d9/VertexBuffer9.h"

#include "host/d3d9/GlHeaders.h"

namespace Host {

VertexBuffer9::VertexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf,
                             D3DPOOL pool)
    : storage_(std::move(shared), length, pool, GL_ARRAY_BUFFER), usage_(usage), fvf_(fvf)
{
}

HRESULT VertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, storage_.Pool(), storage_.Size(),
                                 fvf_};
    return D3D_OK;
}

}  // namespace Host
