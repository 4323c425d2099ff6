/*
 * Keeps a vertex or index buffer's bytes in a mutex-guarded CPU copy and mirrors them into an
 * OpenGL buffer. Lock and Unlock record which byte range was written. PrepareGl, on the rendering
 * thread, creates and fills the GL buffer on first use, then uploads only the written bytes a draw
 * needs, and only while no lock is open. The shared device state counts default-pool buffers from
 * construction to destruction and provides the renderer.
 */
#include "host/d3d9/BufferStorage.h"

#include <algorithm>

#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/GlHeaders.h"
#include "host/d3d9/GlRenderer.h"

namespace Host {

BufferStorage::BufferStorage(std::shared_ptr<DeviceShared> shared, UINT size, D3DPOOL pool, unsigned target)
    : shared_(std::move(shared)), pool_(pool), target_(target), bytes_(size, 0)
{
    if (pool_ == D3DPOOL_DEFAULT) {
        ++shared_->defaultPoolResources;
    }
}

BufferStorage::~BufferStorage()
{
    // The GL name goes to the renderer for later deletion, so the destructor itself makes no GL
    // call on whatever thread it runs.
    if (name_ != 0) {
        shared_->renderer->DeleteLater(GlRenderer::ObjectKind::Buffer, name_);
    }
    if (pool_ == D3DPOOL_DEFAULT) {
        --shared_->defaultPoolResources;
    }
}

HRESULT BufferStorage::GetDevice(IDirect3DDevice9** device) { return shared_->GetDevice(device); }

void BufferStorage::PreLoad()
{
    if (shared_->renderer->IsRenderingThread()) {
        PrepareGl();
    }
}

HRESULT BufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    const UINT total = Size();
    if (offset == 0 && size == 0) {
        size = total;
    }
    // Written as a subtraction after checking offset, so offset plus size cannot overflow: with a
    // total of 64, offset 60 and size 8 fail.
    if (offset > total || size > total - offset) {
        *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    ++locks_;
    // Unlock uses these to decide which range becomes dirty.
    readOnly_ = (flags & D3DLOCK_READONLY) != 0;
    lockBegin_ = offset;
    lockEnd_ = offset + size;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

HRESULT BufferStorage::Unlock()
{
    std::lock_guard lock(mutex_);
    if (locks_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    --locks_;
    if (!readOnly_ && lockEnd_ > lockBegin_) {
        // An empty dirty range takes the lock's range; otherwise the two merge into one covering
        // range, so dirty 0–16 and lock 32–48 give 0–48.
        if (dirtyEnd_ <= dirtyBegin_) {
            dirtyBegin_ = lockBegin_;
            dirtyEnd_ = lockEnd_;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, lockBegin_);
            dirtyEnd_ = std::max(dirtyEnd_, lockEnd_);
        }
    }
    return D3D_OK;
}

unsigned BufferStorage::PrepareGl(UINT readEnd)
{
    std::lock_guard lock(mutex_);
    const unsigned target = target_;
    GlStateCache& cache = shared_->renderer->Cache();
    if (name_ == 0) {
        glGenBuffers(1, &name_);
    }
    const auto bind = [&] {
        if (target == GL_ARRAY_BUFFER) {
            cache.SetArrayBuffer(name_);
        } else {
            cache.SetElementBuffer(name_);
        }
    };
    // First use sends the whole copy with glBufferData, which covers every pending change, so the
    // dirty range is emptied.
    if (!allocated_) {
        bind();
        glBufferData(target, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), GL_DYNAMIC_DRAW);
        allocated_ = true;
        dirtyBegin_ = dirtyEnd_ = 0;
    } else if (locks_ == 0 && dirtyEnd_ > dirtyBegin_ && readEnd > dirtyBegin_) {
        // The changed bytes up to the end of the read: the rest stays changed, one range still.
        const UINT end = std::min(dirtyEnd_, readEnd);
        cache.Draws().BeforeBufferWrite(name_, dirtyBegin_);
        bind();
        glBufferSubData(target, dirtyBegin_, end - dirtyBegin_, bytes_.data() + dirtyBegin_);
        // Example: dirty 0–48 with readEnd 32 uploads 0–32 and leaves 32–48 dirty; a later draw
        // reading to 64 sends 32–48.
        dirtyBegin_ = end;
        // Once everything is sent, the range resets to 0–0, which the checks above treat as empty.
        if (dirtyBegin_ == dirtyEnd_) {
            dirtyBegin_ = dirtyEnd_ = 0;
        }
    }
    return name_;
}

}  // namespace Host
