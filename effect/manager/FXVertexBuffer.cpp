#include "effect/manager/FXVertexBuffer.h"

#include "effect/manager/FXPool.h"
#include "effect/manager/IFX.h"

namespace Orrery {
namespace {

FXPoolStorage& Storage()
{
    // Lives to the end of the process: records may be dropped during shutdown.
    static FXPoolStorage* storage = new FXPoolStorage(sizeof(FXVertexBuffer) + 64);
    return *storage;
}

}  // namespace

FXVertexBuffer::FXVertexBuffer(IFX& manager) : manager_(manager), index_(manager.AcquireVertexBuffer()) {}

FXVertexBuffer::~FXVertexBuffer()
{
    if (index_ >= 0) {
        manager_.ReleaseVertexBuffer(index_);
    }
}

std::shared_ptr<FXVertexBuffer> FXVertexBuffer::Take(IFX& manager)
{
    return std::allocate_shared<FXVertexBuffer>(FXPoolAllocator<FXVertexBuffer>(Storage()), manager);
}

}  // namespace Orrery
