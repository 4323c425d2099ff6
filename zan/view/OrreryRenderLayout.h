#pragma once

#include <memory>
#include <string>

#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Vireo {

// The game's own layout: when its layer is drawn it has the engine run the render script
// function named by st_func_name, inside the layer pass and on the target the player bound. Its
// record is neither saved nor loaded; the name is set by scripts (through the layer's "layout")
// and not cloned. A document places it by reserving a slot in a layer of its class key's name.
// Game thread.
class OrreryRenderLayout final : public Zan::SerialClass<OrreryRenderLayout, Zan::LayerLayout> {
public:
    // Stored documents name classes by either key.
    static constexpr const char* kClassKey = "OrreryRenderLayout";
    static constexpr const char* kLegacyKey = "Orrery::Render1";
    static void DeclareProperties(Zan::TMemBinder<OrreryRenderLayout>&) {}

    // Both answer false: a key frame holding this layout neither saves nor loads.
    bool Save(Zan::IFileIO*) override { return false; }
    bool Load(Zan::IFileIO*, int) override { return false; }

    std::shared_ptr<Zan::LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Zan::Layer>& owner) override;
    HRESULT Update() override { return S_OK; }
    // Runs the named function through the engine's system (which restores the device state);
    // nothing for an empty name. Always S_OK.
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;

    std::string st_func_name;

private:
    std::weak_ptr<Zan::Layer> owner_;
    Zan::OwnScriptInstance instance_;
};

}  // namespace Vireo
