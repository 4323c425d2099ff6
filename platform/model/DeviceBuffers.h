#pragma once

#include "platform/graphics/ComResource.h"

#include <cstddef>
#include <memory>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

namespace GX4 {

class IGraphics;

using IndexBufferRef = std::shared_ptr<ComResource<IDirect3DIndexBuffer9>>;
using VertexBufferRef = std::shared_ptr<ComResource<IDirect3DVertexBuffer9>>;

// The shared handles that hold no buffer, made on first use: geometry keeps them until its own
// buffers are made.
const IndexBufferRef& SharedEmptyIndexBuffer();
const VertexBufferRef& SharedEmptyVertexBuffer();

// A buffer of the graphics object filled with bytes (locked with D3DLOCK_NOSYSLOCK); an empty
// handle when it cannot be made or locked.
IndexBufferRef CreateFilledIndexBuffer(IGraphics& graphics, const void* bytes, std::size_t length,
                                       std::uint32_t indexBits);
VertexBufferRef CreateFilledVertexBuffer(IGraphics& graphics, const void* bytes, std::size_t length);

}  // namespace GX4
