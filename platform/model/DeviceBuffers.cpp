/*
 * Makes index and vertex buffers through the graphics object, copies caller bytes into them, and
 * hands out shared handles that hold no buffer. Both creators follow the same path: FitsBuffer
 * checks the length, the graphics object makes a buffer of that size, and Fill locks it, copies
 * the bytes and unlocks it. Any failure along the way gives an empty handle, and a buffer that was
 * made but not filled is dropped.
 */
#include "platform/model/DeviceBuffers.h"

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/IDirect3DIndexBuffer9.h"
#include "host/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/graphics/IGraphics.h"

#include <cstring>
#include <limits>

namespace GX4 {

namespace {

template <class Buffer>
bool Fill(Buffer* buffer, const void* bytes, std::size_t length)
{
    void* target = nullptr;
    // The lock covers bytes 0 to length, exactly what is copied. A null buffer, a failed lock or a
    // null target returns false before anything is written.
    if (buffer == nullptr || FAILED(buffer->Lock(0, static_cast<UINT>(length), &target, D3DLOCK_NOSYSLOCK)) ||
        target == nullptr)
        return false;
    std::memcpy(target, bytes, length);
    buffer->Unlock();
    return true;
}

bool FitsBuffer(std::size_t length)
{
    // The length is narrowed to 32 bits for the graphics object and for Lock, so a larger size_t
    // would wrap. For example, 2^32 bytes would become 0. A zero length is refused, so callers
    // with nothing to upload use the shared empty handles instead.
    return length != 0 && length <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

const IndexBufferRef& SharedEmptyIndexBuffer()
{
    // A function-local static is built once on first call and lives until exit, so every caller
    // shares this one handle.
    static const auto empty = std::make_shared<ComResource<IDirect3DIndexBuffer9>>();
    return empty;
}

const VertexBufferRef& SharedEmptyVertexBuffer()
{
    static const auto empty = std::make_shared<ComResource<IDirect3DVertexBuffer9>>();
    return empty;
}

IndexBufferRef CreateFilledIndexBuffer(IGraphics& graphics, const void* bytes, std::size_t length,
                                       std::uint32_t indexBits)
{
    if (!FitsBuffer(length))
        return nullptr;
    IndexBufferRef buffer = graphics.CreateIndexBuffer(static_cast<std::uint32_t>(length), indexBits);
    // The handle is returned only when Fill succeeds; otherwise it is released here.
    return buffer && Fill(buffer->Get(), bytes, length) ? buffer : nullptr;
}

VertexBufferRef CreateFilledVertexBuffer(IGraphics& graphics, const void* bytes, std::size_t length)
{
    if (!FitsBuffer(length))
        return nullptr;
    VertexBufferRef buffer = graphics.CreateVertexBuffer(static_cast<std::uint32_t>(length));
    return buffer && Fill(buffer->Get(), bytes, length) ? buffer : nullptr;
}

}  // namespace GX4
