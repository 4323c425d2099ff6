/*
 * Releases the adopted vertex declaration when the layout dies, skipping a null one.
 */
#include "platform/graphics/D3D9InputLayout.h"

#include "host/d3d9/IDirect3DVertexDeclaration9.h"

namespace GX4::D3D9InputLayout {

Resource::~Resource()
{
    if (declaration) {
        declaration->Release();
    }
}

}  // namespace GX4::D3D9InputLayout
