#pragma once

#include "core/script/bind/Sqrat.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Zan {

// The eighteen placement and colour values that sprite-like layouts (sprite, mesh) share under
// the same names: declared in file order, and handed to the owner layer's alias pointers.
template <class T>
void DeclarePlacementProperties(TMemBinder<T>& properties)
{
    properties.template AddProperty<float>("roll.x", &T::roll_x);
    properties.template AddProperty<float>("roll.y", &T::roll_y);
    properties.template AddProperty<float>("roll.z", &T::roll_z);
    properties.template AddProperty<float>("cor_x", &T::cor_x);
    properties.template AddProperty<float>("cor_y", &T::cor_y);
    properties.template AddProperty<float>("cor_z", &T::cor_z);
    properties.template AddProperty<float>("scale.x", &T::scale_x);
    properties.template AddProperty<float>("scale.y", &T::scale_y);
    properties.template AddProperty<float>("scale.z", &T::scale_z);
    properties.template AddProperty<float>("cos_x", &T::cos_x);
    properties.template AddProperty<float>("cos_y", &T::cos_y);
    properties.template AddProperty<float>("cos_z", &T::cos_z);
    properties.template AddProperty<float>("alpha", &T::alpha);
    properties.template AddProperty<int>("blend", &T::blend);
    properties.template AddProperty<int>("textureFilter", &T::textureFilter);
    properties.template AddProperty<int>("colorR", &T::colorR);
    properties.template AddProperty<int>("colorG", &T::colorG);
    properties.template AddProperty<int>("colorB", &T::colorB);
}

template <class T>
void PointAliasesAt(Layer& owner, T& layout)
{
    owner.roll_x = &layout.roll_x;
    owner.roll_y = &layout.roll_y;
    owner.roll_z = &layout.roll_z;
    owner.cor_x = &layout.cor_x;
    owner.cor_y = &layout.cor_y;
    owner.cor_z = &layout.cor_z;
    owner.scale_x = &layout.scale_x;
    owner.scale_y = &layout.scale_y;
    owner.scale_z = &layout.scale_z;
    owner.cos_x = &layout.cos_x;
    owner.cos_y = &layout.cos_y;
    owner.cos_z = &layout.cos_z;
    owner.alpha = &layout.alpha;
    owner.blend = &layout.blend;
    owner.colorR = &layout.colorR;
    owner.colorG = &layout.colorG;
    owner.colorB = &layout.colorB;
}

// The owner a layout binds to scripts through: one with a script instance on a live machine.
// Otherwise the error the layout answers: E_FAIL without an owner or instance, E_INVALIDARG
// when its machine has gone.
inline HRESULT ScriptOwnerOf(const std::weak_ptr<Layer>& weakOwner, std::shared_ptr<Layer>& owner)
{
    owner = weakOwner.lock();
    if (!owner || owner->scriptInstance.IsNull())
        return E_FAIL;
    if (owner->scriptInstance.GetVM() == nullptr || !owner->scriptInstance.IsMachineAlive())
        return E_INVALIDARG;
    return S_OK;
}

// Makes the layout the owner's "layout" (script instance member and script table entry). A plain
// instance: the layout lives with its key frame and scripts reach it through the layer; the
// instance is cut loose when the layout goes or binds again. The owner is bound to a live machine.
template <class T>
void ShowThroughOwner(Layer& owner, OwnScriptInstance& instance, T* layout)
{
    HSQUIRRELVM v = owner.scriptInstance.GetVM();
    const SQInteger top = sq_gettop(v);
    Sqrat::PushVar(v, layout);
    instance.Set(Sqrat::Object::FromStack(v, -1));
    sq_settop(v, top);
    owner.layoutObject = instance.Get();
    if (!owner.scriptTable_.IsNull())
        Sqrat::Table(owner.scriptTable_).Bind("layout", owner.layoutObject);
}

}  // namespace Zan
