#pragma once

#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanController.h"

#include <memory>

namespace Zan {

class Player;
class ScriptAPI;

// One loaded document as the host's lists hold it: the document, its controller, its player
// and the host whose Update advances it. Shared by the lists; destroyed with the last handle,
// the player first. Game thread only.
class ZanHolder {
public:
    ZanHolder();
    virtual ~ZanHolder();
    ZanHolder(const ZanHolder&) = delete;
    ZanHolder& operator=(const ZanHolder&) = delete;

    // The owner as a host compares it: a host that has gone owns nothing, even when a new host
    // is later made at its address.
    void SetOwner(ScriptAPI* host);
    bool IsOwnedBy(const ScriptAPI* host) const;

    ZanData document;
    ZanController controller;
    std::unique_ptr<Player> player;

private:
    ScriptAPI* owner_ = nullptr;
    std::weak_ptr<const void> ownerLife_;
};

}  // namespace Zan
