/*
 * Runs a render function named by a script each time the layer is drawn, and exposes that name to
 * the layer's script VM as a member of a bound class. SetOwner keeps the layer weakly.
 * BindToScript needs that layer: it gets the owner through ScriptOwnerOf, registers the class on
 * the owner's VM and then shows this object through the owner.
 */
#include "zan/view/OrreryRenderLayout.h"

#include "core/system/ISystem.h"
#include "core/system/SystemReference.h"
#include "zan/core/document/LayoutValues.h"

namespace Vireo {

// The clone starts with an empty st_func_name, so it draws nothing until a script sets a name on
// it.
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
    // When no system is reachable the function is not run, and the call still returns S_OK.
    if (const std::shared_ptr<Orrery::ISystem> system = Orrery::SystemReference::Get()) {
        system->DrawScriptFunction(st_func_name.c_str());
    }
    return S_OK;
}

HRESULT OrreryRenderLayout::BindToScript()
{
    std::shared_ptr<Zan::Layer> owner;
    if (const HRESULT result = Zan::ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    // The stack top is saved so that both the failure path and the normal path leave the VM stack
    // as they found it.
    const SQInteger top = sq_gettop(v);
    try {
        // A plain class without a script name: scripts only reach it through the layer.
        Sqrat::Class<OrreryRenderLayout, Sqrat::NoConstructor<OrreryRenderLayout>> layout(v);
        layout.Var("st_func_name", &OrreryRenderLayout::st_func_name);
    } catch (const Sqrat::Exception&) {
        sq_settop(v, top);
        return E_FAIL;
    }
    sq_settop(v, top);
    Zan::ShowThroughOwner(*owner, instance_, this);
    return S_OK;
}

}  // namespace Vireo
