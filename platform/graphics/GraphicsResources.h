#pragma once

// The shared device resources that the graphics object and its contexts hand out, declared for
// the interfaces that pass them along.

class IDirect3DSurface9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

namespace GX4 {

template <class Interface>
class ComResource;
namespace D3D9Effect {
struct Resource;
}
namespace D3D9InputLayout {
struct Resource;
}

}  // namespace GX4
