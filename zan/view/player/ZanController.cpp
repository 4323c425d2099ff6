/*
 * Gives index access to one document's layer and resource lists and makes players for it; the
 * two-argument form also holds the document's owner while the controller lives. Every count is 0
 * when there is no document.
 */
#include "zan/view/player/ZanController.h"

#include "zan/core/document/ZanData.h"
#include "zan/view/player/Player.h"

namespace Zan {

ZanController::ZanController(ZanData* document) : document_(document) {}

ZanController::ZanController(ZanData* document, const std::weak_ptr<ZanData>& owner)
    : document_(document), owner_(owner.lock())
{
}

ZanController::~ZanController() = default;

int ZanController::GetLayerCount() const
{
    return document_ ? static_cast<int>(document_->layers.size()) : 0;
}

int ZanController::GetResourceCount() const
{
    return document_ ? static_cast<int>(document_->resources.size()) : 0;
}

std::shared_ptr<Resource> ZanController::GetResource(int index) const
{
    // Any out-of-range index, and any index when there is no document, gives null.
    if (index < 0 || index >= GetResourceCount())
        return nullptr;
    return document_->resources[static_cast<std::size_t>(index)];
}

Player* ZanController::CreatePlayer(HSQUIRRELVM v)
{
    auto* player = new Player(this);
    if (v != nullptr && document_ != nullptr && document_->autostart) {
        player->AttachToVM(v, nullptr, false);
        player->BeginStage(0);
    }
    return player;
}

}  // namespace Zan
