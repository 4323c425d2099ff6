#pragma once

// Index access to one document and the creation of its players. This is the part the document
// core needs until the controller is complete: the document, its lists and CreatePlayer. Game
// thread only.

#include <squirrel.h>

#include <memory>

namespace Zan {

class Player;
class Resource;
class ZanData;

class ZanController {
public:
    explicit ZanController(ZanData* document);
    // Shares ownership of the document while the controller lives (empty when it is gone).
    ZanController(ZanData* document, const std::weak_ptr<ZanData>& owner);
    virtual ~ZanController();

    int GetLayerCount() const;
    int GetResourceCount() const;
    std::shared_ptr<Resource> GetResource(int index) const;
    // A new player owned by the caller; with a machine an autostart document is bound under its
    // name in the root table and its stage begun at 0.
    Player* CreatePlayer(HSQUIRRELVM v = nullptr);

    ZanData* Document() const { return document_; }

private:
    ZanData* document_;
    std::shared_ptr<ZanData> owner_;
};

}  // namespace Zan
