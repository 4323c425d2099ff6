/*
 * Keeps a layer slot's name as its only record property, saved and loaded as a version 1 property
 * record. It also binds a script class with no members for the slot. SetOwner must set a layer
 * before BindToScript can reach that layer's VM.
 */
#include "zan/view/ReservedLayout.h"

#include "zan/core/document/LayoutValues.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/serial/Record.h"

namespace Zan {

void ReservedLayout::DeclareProperties(TMemBinder<ReservedLayout>& properties)
{
    properties.AddProperty<std::string>("st_layout_name", &ReservedLayout::st_layout_name);
}

// A null stream fails before anything is written.
bool ReservedLayout::Save(IFileIO* stream) { return stream && WritePropertyRecord(stream, this); }

bool ReservedLayout::Load(IFileIO* stream, int version)
{
    // A null stream or any other version is refused without reading.
    return stream && version == 1 && ReadPropertyRecord(stream, this);
}

std::shared_ptr<LayerLayout> ReservedLayout::Clone() { return std::make_shared<ReservedLayout>(); }

HRESULT ReservedLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    if (!owner) {
        return E_FAIL;
    }
    owner_ = owner;
    return S_OK;
}

HRESULT ReservedLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    try {
        // Building the binding registers the class, and nothing else is added to it.
        SqratEx::FlexibleClass<ReservedLayout> layout(owner->scriptInstance.GetVM(), "Zan::ReservedLayout");
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    ShowThroughOwner(*owner, instance_, this);
    return S_OK;
}

}  // namespace Zan
