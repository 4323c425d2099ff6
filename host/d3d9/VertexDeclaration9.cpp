/*
 * Holds a vertex declaration's elements and converts between forms of it. GetDeclaration hands the
 * elements back with a terminator, ReadElements checks and collects a caller's terminated list,
 * and ElementsFromFvf builds the elements an FVF code describes. TypeSize supplies each element
 * type's byte size, and a size of 0 marks a type as unknown.
 */
#include "host/d3d9/VertexDeclaration9.h"

#include "host/d3d9/DeviceShared.h"

namespace Host {

VertexDeclaration9::VertexDeclaration9(std::shared_ptr<DeviceShared> shared, std::vector<D3DVERTEXELEMENT9> elements)
    : shared_(std::move(shared)), elements_(std::move(elements))
{
}

HRESULT VertexDeclaration9::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

HRESULT VertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count) {
        return D3DERR_INVALIDCALL;
    }
    *count = static_cast<UINT>(elements_.size() + 1);
    if (elements) {
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            elements[i] = elements_[i];
        }
        elements[elements_.size()] = D3DDECL_END();
    }
    return D3D_OK;
}

UINT VertexDeclaration9::TypeSize(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    // 0 marks an unknown type; ReadElements rejects such elements.
    default: return 0;
    }
}

bool VertexDeclaration9::ReadElements(const D3DVERTEXELEMENT9* list, std::vector<D3DVERTEXELEMENT9>& elements)
{
    elements.clear();
    if (!list) {
        return false;
    }
    // The end marker must come within MAXD3DDECLLENGTH entries; on failure, elements keeps the
    // entries read before it.
    for (UINT i = 0; i < MAXD3DDECLLENGTH; ++i) {
        const D3DVERTEXELEMENT9& element = list[i];
        // Stream 0xFF is the D3DDECL_END terminator.
        if (element.Stream == 0xFF) {
            return true;
        }
        if (element.Stream >= kD3DStreamCount || TypeSize(element.Type) == 0) {
            return false;
        }
        elements.push_back(element);
    }
    return false;
}

std::vector<D3DVERTEXELEMENT9> VertexDeclaration9::ElementsFromFvf(DWORD fvf)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    // Each element starts where the previous one ended: XYZ, DIFFUSE and one texture set put
    // position at 0, colour at 12 and the coordinates at 16.
    WORD offset = 0;
    const auto add = [&](BYTE type, BYTE usage, BYTE usageIndex) {
        elements.push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex});
        offset = static_cast<WORD>(offset + TypeSize(type));
    };
    // Other position kinds add no position element.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    }
    if (fvf & D3DFVF_PSIZE) {
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    }
    if (fvf & D3DFVF_DIFFUSE) {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    }
    if (fvf & D3DFVF_SPECULAR) {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    }
    // No more than 8 texture sets are read.
    const DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (DWORD i = 0; i < texCount && i < 8; ++i) {
        // Two bits per set from bit 16: 0 two floats, 1 three, 2 four, 3 one.
        static const BYTE kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                       D3DDECLTYPE_FLOAT1};
        add(kTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i));
    }
    return elements;
}

}  // namespace Host
