#include "zan/view/OrreryRenderLayout.h"

#include "core/system/ISystem.h"
#include "core/system/SystemReference.h"

namespace Vireo {

std::shared_ptr<Zan::LayerLayout> OrreryRenderLayout::Clone() { return std::make_shared<OrreryRenderLayout>(); }

HRESULT OrreryRenderLayout::SetOwner(const std::shared_ptr<Zan::Layer>& owner)
{
    if (!owner) {
        return E_FAIL;
    }
    owner_ = owner;
    return S_OK;
}

HRESULT OrreryRenderLayout::Render(float, float)
{
    if (st_func_name.empty()) {
        return S_OK;
    }
    if (const std::shared_ptr<Orrery::ISystem> system = Orrery::SystemReference::Get()) {
        system->DrawScriptFunction(st_func_name.c_str());
    }
    return S_OK;
}

HRESULT OrreryRenderLayout::BindToScript()
{
    // Stands in until layers are bound to scripts: no owner can be bound yet.
    return E_FAIL;
}

}  // namespace Vireo
