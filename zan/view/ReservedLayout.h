#pragma once

#include <memory>
#include <string>

#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Zan {

// A named placeholder in a layer's timeline: stores its name, draws and updates nothing. The
// name is not cloned, so a stage copy carries an empty one. Scripts reach it as the layer's
// "layout", an instance of a class without members. Game thread only.
class ReservedLayout final : public SerialClass<ReservedLayout, LayerLayout> {
public:
    static constexpr const char* kClassKey = "ReservedLayout";
    static constexpr const char* kLegacyKey = ".?AVCReservedLayout@@";
    static void DeclareProperties(TMemBinder<ReservedLayout>& properties);

    bool Save(IFileIO* stream) override;
    // Version 1 only.
    bool Load(IFileIO* stream, int version) override;

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override { return S_OK; }
    HRESULT Render(float, float) override { return S_OK; }
    HRESULT BindToScript() override;
    bool IsReservedSlot() const override { return true; }

    std::string st_layout_name;

private:
    std::weak_ptr<Layer> owner_;
    OwnScriptInstance instance_;
};

}  // namespace Zan
