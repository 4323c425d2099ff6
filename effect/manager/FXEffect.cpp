/*
 * Steps a runtime instance to the frame the game asks for and draws the vertices its last step
 * wrote. Each effect is built in process-wide pool storage, and ends by leaving its loader list.
 * Update copies the wanted state under stateMutex_, then steps and writes a buffer under mutex_,
 * the same lock Draw and the device hooks take.
 */
#include "effect/manager/FXEffect.h"

#include <cstring>
#include <new>

#include "effect/manager/FXLoaderList.h"
#include "effect/manager/FXPool.h"
#include "effect/manager/FXVertexBuffer.h"
#include "effect/manager/IFX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "host/d3d9/D3DXMath.h"
#include "host/d3d9/IDirect3DDevice9.h"

namespace Orrery {
namespace {

FXPoolStorage& Storage()
{
    // Lives to the end of the process: effects may be dropped during shutdown.
    static FXPoolStorage* storage = new FXPoolStorage(sizeof(FXEffect) + 64);
    return *storage;
}

}  // namespace

std::shared_ptr<FXEffect> FXEffect::Make()
{
    // The effect is built in place in the pool storage, and FXPoolAllocator takes its shared_ptr
    // control block from the same storage.
    auto* effect = new (Storage().Take(sizeof(FXEffect))) FXEffect;
    return std::shared_ptr<FXEffect>(
        effect,
        [](FXEffect* dying) {
            // Leaving first waits out any loader call into this effect, so no member is destroyed
            // while the loader still uses it; only then does the destructor run and the block go
            // back.
            if (dying->loaderList_) {
                dying->loaderList_->Leave(*dying);
            }
            dying->~FXEffect();
            Storage().Give(dying, sizeof(FXEffect));
        },
        FXPoolAllocator<FXEffect>(Storage()));
}

// The vertex buffer goes back first, then the instance, then the binary (members in reverse).
FXEffect::~FXEffect() = default;

void FXEffect::ReturnToPool::operator()(pfx::Effect* instance) const { binary->ReleaseInstance(instance); }

bool FXEffect::Bind(const std::shared_ptr<IFXBinary>& binary)
{
    binary_ = binary;
    manager_ = binary_->GetManager()->get();
    // shared_from_this needs the effect to be owned by a shared_ptr already, as Make ensures; when
    // the binary has no manager, no instance is ever requested.
    if (manager_) {
        manager_->RequestLoad(shared_from_this());
    }
    return true;
}

std::shared_ptr<IFXEffect> FXEffect::GetShared() { return shared_from_this(); }

const std::atomic<bool>* FXEffect::Cancel() const { return loaderList_ ? &loaderList_->CallCancelled() : nullptr; }

bool FXEffect::CreateInstance()
{
    // Acquired before either lock is taken, so a long warm-up does not block the setters or Draw;
    // a null result is stored too and returns false, and the loader then does not list the effect
    // as live.
    pfx::Effect* instance = binary_ ? binary_->AcquireInstance(Cancel()) : nullptr;
    std::scoped_lock lock(mutex_, stateMutex_);
    instance_ = std::unique_ptr<pfx::Effect, ReturnToPool>(instance, ReturnToPool{binary_.get()});
    return instance != nullptr;
}

pfx::Effect* FXEffect::Instance()
{
    std::lock_guard lock(stateMutex_);
    return instance_.get();
}

void FXEffect::OnLostDevice()
{
    std::lock_guard lock(mutex_);
    if (!instance_) {
        return;
    }
    // The buffer is dropped first, and Draw skips the effect until an Update writes a new one.
    vertexBuffer_.reset();
    instance_->ReleaseDeviceObjects();
}

void FXEffect::OnResetDevice()
{
    std::lock_guard lock(mutex_);
    if (!instance_ || !manager_) {
        return;
    }
    instance_->RestoreDeviceObjects(manager_->GetDrawInfo().device);
}

void FXEffect::SetFrame(float frame)
{
    std::lock_guard lock(stateMutex_);
    // A frame set before the instance exists is dropped, leaving the target at 0.
    if (instance_) {
        targetFrame_ = frame;
    }
}

void FXEffect::Rewind()
{
    std::lock_guard lock(stateMutex_);
    targetFrame_ = 0.0f;
}

void FXEffect::Stop()
{
    std::lock_guard lock(mutex_);
    if (!instance_) {
        return;
    }
    if (pfx::SpawnSlot* slot0 = instance_->Slot0()) {
        slot0->flags |= 1u;
    }
}

void FXEffect::SetWorldMatrix(const D3DXMATRIX* matrix)
{
    if (!matrix) {
        return;
    }
    std::lock_guard lock(stateMutex_);
    std::memcpy(world_.m, matrix->m, sizeof(world_.m));
}

void FXEffect::SetColor(float red, float green, float blue, float alpha)
{
    std::lock_guard lock(stateMutex_);
    colour_[0] = red;
    colour_[1] = green;
    colour_[2] = blue;
    colour_[3] = alpha;
}

void FXEffect::SetColorVector(const D3DXVECTOR4* color)
{
    if (color) {
        SetColor(color->x, color->y, color->z, color->w);
    }
}

void FXEffect::SetOffset(float x, float y, float z)
{
    std::lock_guard lock(stateMutex_);
    offset_[0] = x;
    offset_[1] = y;
    offset_[2] = z;
    offset_[3] = 0.0f;
}

void FXEffect::SetOffsetVector(const D3DXVECTOR4* offset)
{
    if (!offset) {
        return;
    }
    std::lock_guard lock(stateMutex_);
    offset_[0] = offset->x;
    offset_[1] = offset->y;
    offset_[2] = offset->z;
    offset_[3] = offset->w;
}

// Callers hold mutex_ and have checked that instance_ is set.
bool FXEffect::Over() const { return instance_->IsFrozen() || instance_->IsFinished(); }

bool FXEffect::IsFinished()
{
    std::lock_guard lock(mutex_);
    return instance_ && Over();
}

bool FXEffect::Update()
{
    if (!manager_) {
        return false;
    }
    float target;
    float colour[4];
    pfx::math::Matrix world;
    {
        std::lock_guard state(stateMutex_);
        target = targetFrame_;
        std::memcpy(colour, colour_, sizeof(colour));
        world = world_;
    }
    std::lock_guard lock(mutex_);
    pfx::Effect* instance = instance_.get();
    if (!instance) {
        return false;
    }
    // The loader may call a long rewind or catch-up off (the effect is leaving, or the loader
    // stopping); what is left of it is done at the next update.
    const std::atomic<bool>* cancel = Cancel();
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // Going backwards restarts from frame 0: with current 6 and target 2, the instance resets and
    // then steps to 1 and 2. A cancelled reset leaves currentFrame_ above the target, so the next
    // update resets again.
    if (currentFrame_ > target) {
        if (!instance->Reset(cancel)) {
            return false;
        }
        currentFrame_ = 0.0f;
    }
    if (target == currentFrame_) {
        return false;
    }
    instance->SetWorldMatrix(world.m);
    const pfx::UpdateInfo info(1.0f, 65536, 1.0f);
    // Whole frames: a fractional target ends at most one frame ahead.
    while (target > currentFrame_) {
        // Each step counts its frame before updating, and a cancel keeps the frames already done:
        // from 3 to a target of 5.5 the steps reach 4, 5 and 6.
        if (cancelled()) {
            return false;
        }
        currentFrame_ += 1.0f;
        instance->Update(info);
    }
    // An ended effect gives up its buffer and still reports a change, so Draw skips it from then
    // on.
    if (Over()) {
        vertexBuffer_.reset();
        return true;
    }
    if (pfx::SpawnSlot* slot0 = instance->Slot0()) {
        slot0->instanceColour = pfx::math::Vector{colour[0], colour[1], colour[2], colour[3]};
    }
    std::shared_ptr<FXVertexBuffer> buffer = FXVertexBuffer::Take(*manager_);
    // With no buffer handed out, the old buffer stays and Draw repeats the vertices it last wrote.
    if (buffer->Index() < 0) {
        return false;
    }
    manager_->LockVertexBuffer(buffer->Index());
    instance->WriteVertices(&manager_->GetDrawInfo());
    manager_->UnlockVertexBuffer();
    vertexBuffer_ = std::move(buffer);
    return true;
}

void FXEffect::Draw()
{
    if (!manager_) {
        return;
    }
    std::lock_guard lock(mutex_);
    pfx::Effect* instance = instance_.get();
    if (!instance || Over() || !vertexBuffer_ || vertexBuffer_->Index() < 0) {
        return;
    }
    manager_->SetDrawVertexBuffer(vertexBuffer_->Index());
    pfx::DrawInfo& info = manager_->GetDrawInfo();
    // The runtime's blend modes add; the operation other renderers chose comes back after it.
    DWORD blendOperation = D3DBLENDOP_ADD;
    if (info.device) {
        info.device->GetRenderState(D3DRS_BLENDOP, &blendOperation);
        info.device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }
    instance->Draw(info);
    if (info.device) {
        info.device->SetRenderState(D3DRS_BLENDOP, blendOperation);
    }
}

std::int32_t FXEffect::BufferIndex()
{
    std::lock_guard lock(mutex_);
    return vertexBuffer_ ? vertexBuffer_->Index() : -1;
}

float FXEffect::CurrentFrame()
{
    std::lock_guard lock(mutex_);
    return currentFrame_;
}

}  // namespace Orrery
