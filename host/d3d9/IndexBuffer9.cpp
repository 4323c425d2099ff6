/*
 * Builds an index buffer on a BufferStorage bound as GL_ELEMENT_ARRAY_BUFFER, and describes it
 * from its own format and usage plus the storage's pool and size.
 */
#include "host/d3d9/IndexBuffer9.h"

#include "host/d3d9/GlHeaders.h"

namespace Host {

IndexBuffer9::IndexBuffer9(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool)
    : storage_(std::move(shared), length, pool, GL_ELEMENT_ARRAY_BUFFER), usage_(usage), format_(format)
{
}

HRESULT IndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) {
        return D3DERR_INVALIDCALL;
    }
    *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, storage_.Pool(), storage_.Size()};
    return D3D_OK;
}

}  // namespace Host
