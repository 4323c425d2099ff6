#pragma once

#include <memory>
#include <vector>

#include "host/d3d9/IDirect3DVertexDeclaration9.h"
#include "host/d3d9/RefCounted.h"

namespace Host {

struct DeviceShared;

class VertexDeclaration9 final : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    // elements without the terminator.
    VertexDeclaration9(std::shared_ptr<DeviceShared> shared, std::vector<D3DVERTEXELEMENT9> elements);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

    // The elements up to the terminator; false when there is none within MAXD3DDECLLENGTH
    // entries or an element is malformed.
    static bool ReadElements(const D3DVERTEXELEMENT9* list, std::vector<D3DVERTEXELEMENT9>& elements);
    // The stream-0 elements an FVF code describes.
    static std::vector<D3DVERTEXELEMENT9> ElementsFromFvf(DWORD fvf);
    // Bytes of one element of a declaration type (0 for D3DDECLTYPE_UNUSED).
    static UINT TypeSize(BYTE type);

private:
    ~VertexDeclaration9() override = default;

    std::shared_ptr<DeviceShared> shared_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};

}  // namespace Host
