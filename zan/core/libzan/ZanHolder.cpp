/*
 * Keeps a document with its controller and player, destroys the player before the other members,
 * and ties ownership to the host's life handle.
 */
#include "zan/core/libzan/ZanHolder.h"

#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/document/Player.h"

namespace Zan {

ZanHolder::ZanHolder() : controller(&document) {}

ZanHolder::~ZanHolder()
{
    player.reset();
}

void ZanHolder::SetOwner(ScriptAPI* host)
{
    owner_ = host;
    ownerLife_ = host != nullptr ? host->Life() : std::weak_ptr<const void>();
}

bool ZanHolder::IsOwnedBy(const ScriptAPI* host) const
{
    return host != nullptr && owner_ == host && !ownerLife_.expired();
}

}  // namespace Zan
