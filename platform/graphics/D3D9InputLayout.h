#pragma once

class IDirect3DVertexDeclaration9;

namespace GX4::D3D9InputLayout {

// A vertex declaration shared by the engine; the declaration may be null (a failed creation).
struct Resource {
    explicit Resource(IDirect3DVertexDeclaration9* adopted) : declaration(adopted) {}
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    IDirect3DVertexDeclaration9* declaration = nullptr;
};

}  // namespace GX4::D3D9InputLayout
