#pragma once

#include <memory>

#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"

namespace Zan {

class Resource;
class ZanFileResource;

// Shows the layer's nested document by having the nested player draw straight into the target
// the outer player has bound, at the layer's world position (the offsets Render is given are not
// used). The resource is held weakly: a deleted one is drawn as nothing. Game thread only.
class ZanLayout final : public SerialClass<ZanLayout, LayerLayout> {
public:
    static constexpr const char* kClassKey = "ZanLayout";
    static constexpr const char* kLegacyKey = ".?AVCZanLayout@@";
    static void DeclareProperties(TMemBinder<ZanLayout>&) {}

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    // A new default layout: nothing of this one is copied.
    std::shared_ptr<LayerLayout> Clone() override;
    HRESULT SetOwner(const std::shared_ptr<Layer>& owner) override;
    HRESULT Update() override;
    HRESULT Render(float x, float y) override;
    HRESULT BindToScript() override;

    float x = 0.0f, y = 0.0f, z = 0.0f;

private:
    ZanFileResource* NestedResource() const;

    std::weak_ptr<Resource> resource_;
    std::weak_ptr<Layer> owner_;
    OwnScriptInstance instance_;
};

}  // namespace Zan
