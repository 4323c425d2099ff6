#include "zan/view/ReservedLayout.h"

#include "zan/core/serial/Record.h"

namespace Zan {

void ReservedLayout::DeclareProperties(TMemBinder<ReservedLayout>& properties)
{
    properties.AddProperty<std::string>("st_layout_name", &ReservedLayout::st_layout_name);
}

bool ReservedLayout::Save(IFileIO* stream) { return stream && WritePropertyRecord(stream, this); }

bool ReservedLayout::Load(IFileIO* stream, int version)
{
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
    // Stands in until layers are bound to scripts: no owner can be bound yet.
    return E_FAIL;
}

}  // namespace Zan
