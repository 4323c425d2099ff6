/*
 * Draws a layer's nested document through that document's own player. Update refreshes a weak link
 * to the owner's resource when it is a nested-document resource, and copies the layer's world
 * position into x, y and z. Render uses that link and that position, so it depends on an earlier
 * Update. Save and Load go through the property record, version 1 only.
 */
#include "zan/view/ZanLayout.h"

#include "zan/core/document/ZanFileResource.h"
#include "zan/core/document/ZanFileResourceInfo.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/serial/Record.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/Player.h"

namespace Zan {

bool ZanLayout::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool ZanLayout::Load(IFileIO* stream, int version)
{
    return stream != nullptr && version == 1 && ReadPropertyRecord(stream, this);
}

std::shared_ptr<LayerLayout> ZanLayout::Clone() { return std::make_shared<ZanLayout>(); }

HRESULT ZanLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    if (!owner)
        return E_FAIL;
    owner_ = owner;
    return S_OK;
}

ZanFileResource* ZanLayout::NestedResource() const
{
    std::shared_ptr<Resource> held = resource_.lock();
    return dynamic_cast<ZanFileResource*>(held.get());
}

HRESULT ZanLayout::Update()
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    if (!owner->resource)
        return E_FAIL;
    // The link is cleared first, so an owner whose resource is no longer a nested document leaves
    // nothing for Render to draw.
    resource_.reset();
    if (dynamic_cast<ZanFileResource*>(owner->resource.get()) != nullptr)
        resource_ = owner->resource;
    ZanFileResource* nested = NestedResource();
    if (nested == nullptr || !nested->info.player)
        return E_FAIL;
    // The position is stored only once the nested player is confirmed, so a failed update keeps
    // the previous position.
    owner->GetWorldPosition(&x, &y, &z);
    return S_OK;
}

HRESULT ZanLayout::Render(float, float)
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    std::shared_ptr<Resource> held = resource_.lock();
    auto* nested = dynamic_cast<ZanFileResource*>(held.get());
    if (!owner->resource || nested == nullptr || !nested->info.player)
        return E_FAIL;
    Player& player = *nested->info.player;
    // The player's own target is saved so that the player is given it back after drawing, whatever
    // the draw returns.
    Resource* target = player.GetRenderTarget();
    // Drawn into whatever the outer player has bound, then back to the resource's own texture.
    player.SetRenderTarget(nullptr);
    // The offsets passed to Render are ignored; the position from the last Update is used instead.
    const HRESULT result = player.Render(x, y);
    player.SetRenderTarget(target);
    return result;
}

HRESULT ZanLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    try {
        SqratEx::FlexibleClass<ZanLayout> layout(v, "Zan::ZanLayout");
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    ShowThroughOwner(*owner, instance_, this);
    return S_OK;
}

}  // namespace Zan
