#pragma once

#include <memory>

#include "host/win32/Win32Types.h"
#include "zan/core/serial/ISerializable.h"

namespace Zan {

class Layer;

// The base of every layout a key frame carries (sprite, text, tile map, mesh, nested document,
// reserved slot, the engine's render layout). Game thread only.
class LayerLayout : public BaseSerializable {
public:
    // A new layout with the same values (each layout says which it leaves out); whoever clones
    // sets its owner again.
    virtual std::shared_ptr<LayerLayout> Clone() = 0;
    // E_FAIL for an empty owner; otherwise keeps a weak reference to it (dropping the previous
    // one) and answers S_OK.
    virtual HRESULT SetOwner(const std::shared_ptr<Layer>& owner) = 0;
    // Per-frame preparation; a negative answer marks the frame's preparation as failed.
    virtual HRESULT Update() = 0;
    // Draws the layout moved by (x, y).
    virtual HRESULT Render(float x, float y) = 0;
    // Makes the layout visible to scripts through its owner ("layout" of the owner's script
    // instance and table). E_FAIL when the owner is gone or not bound, E_INVALIDARG without a
    // script machine.
    virtual HRESULT BindToScript() = 0;
    // The size its layer reports as width and height: a sprite's source rectangle, a text
    // layout's laid-out text; false (size 0) for other layouts.
    virtual bool ContentSize(float& width, float& height) const
    {
        width = height = 0.0f;
        return false;
    }
    // A reserved slot: the document fills it at load with the game's class of the layer's name.
    virtual bool IsReservedSlot() const { return false; }
    // The document's resources were loaded: a layout showing one takes it up now.
    virtual void OnResourcesLoaded() {}
};

}  // namespace Zan
