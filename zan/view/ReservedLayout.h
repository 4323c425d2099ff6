#pragma once

#include <memory>
#include <string>

#include "zan/core/serial/Binder.h"
#include "zan/core/document/LayerLayout.h"

namespace Zan {

// A named placeholder in a layer's timeline: stores its name, draws and updates nothing. The
// name is not cloned, so a stage copy carries an empty one. Game thread only.
class ReservedLayout final : public LayerLayout {
public:
    static Binder<ReservedLayout>& ClassBinder();
    static void DeclareProperties(TMemBinder<ReservedLayout>& properties);

    bool Save(IFileIO* stream) override;
    // Version 1 only.
    bool Load(IFileIO* stream, int version) override;
    bool QueryType(const std::type_info& type, void** out) override;
    void Release() override { delete this; }
    IPropertyBinder* GetClassId() override { return &ClassBinder(); }

    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override { return S_OK; }
    HRESULT Render(float, float) override { return S_OK; }
    HRESULT BindToScript() override;
    bool IsReservedSlot() const override { return true; }

    std::string st_layout_name;

private:
    std::weak_ptr<Layer> owner_;
};

}  // namespace Zan
