#pragma once

#include <memory>

#include <squirrel.h>

namespace Zan {

class Layer;
class LayerAccessor;
class Player;
class Resource;
class ZanData;

// Index access to one document's layers and resources, the player's creation, and the edits
// that keep the layer list in tree order (parents before children, children in their parent's
// order). Never deletes the document; the owner handle (from the weak constructor) keeps it
// alive. Game thread only, like the player that makes the edits; it takes no lock.
class ZanController {
public:
    explicit ZanController(ZanData* document) : document_(document) {}
    ZanController(ZanData* document, const std::weak_ptr<ZanData>& owner)
        : document_(document), owner_(owner.lock())
    {
    }
    virtual ~ZanController() = default;

    ZanData* Document() const { return document_; }
    int GetLayerCount() const;
    int GetResourceCount() const;
    // A new handle the caller deletes; null outside [0, count).
    LayerAccessor* GetLayer(int index) const;
    std::shared_ptr<Resource> GetResource(int index) const;
    // A player of the document; with a machine and autostart, bound to the root table under the
    // document's name and staged at time 0.
    std::unique_ptr<Player> CreatePlayer(HSQUIRRELVM v);

    int AddLayer(const std::shared_ptr<Layer>& layer, bool front);
    bool RemoveLayer(int index);
    bool SwapLayer(int a, int b);
    int AddResource(const std::shared_ptr<Resource>& resource);
    bool RemoveResource(int index);
    bool RemoveResourceById(int id);

private:
    void RebuildTreeOrder();

    ZanData* document_;
    std::shared_ptr<ZanData> owner_;
};

}  // namespace Zan
