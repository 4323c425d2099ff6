/*
 * Gives every effect made with a pool one value per shared parameter name, created on first
 * request under the pool's lock; D3DXCreateEffectPool hands out a new pool.
 */
#include "platform/graphics/effect/EffectPool.h"

namespace GX4::D3D9Effect {

std::shared_ptr<EffectParameter> EffectPool::Share(const ParameterDescription& declared)
{
    std::lock_guard lock(mutex_);
    // operator[] inserts a null slot for an unseen name, which the test below treats as first use.
    std::shared_ptr<EffectParameter>& slot = parameters_[declared.name];
    if (!slot) {
        slot = std::make_shared<EffectParameter>(declared);
        return slot;
    }
    const ParameterDescription& held = slot->description;
    // Only type and array length must agree, so a different semantic or shared flag still gets the
    // held value.
    if (held.type != declared.type || held.elements != declared.elements) {
        return nullptr;
    }
    return slot;
}

}  // namespace GX4::D3D9Effect

HRESULT D3DXCreateEffectPool(ID3DXEffectPool** pool)
{
    if (!pool) {
        return D3DERR_INVALIDCALL;
    }
    *pool = new GX4::D3D9Effect::EffectPool();
    return D3D_OK;
}
