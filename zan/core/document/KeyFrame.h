#pragma once

#include "zan/core/serial/SerialClass.h"
#include "zan/core/document/LayerLayout.h"

#include <memory>
#include <string>

namespace Zan {

// One key of a layer: the frames it is active on, a layer position, a resource id, a script
// function name and the layout that draws the layer meanwhile. Game thread only.
class KeyFrame : public SerialClass<KeyFrame, BaseSerializable> {
public:
    static constexpr const char* kClassKey = "KeyFrame";
    static constexpr const char* kLegacyKey = ".?AVCZanKey@@";
    static void DeclareProperties(TMemBinder<KeyFrame>& properties);

    bool Save(IFileIO* stream) override;
    // A layout of a class that is no layout is disposed: the key then has none.
    bool Load(IFileIO* stream, int version) override;
    // A copy with a clone of the layout (its owner is set by whoever clones).
    virtual KeyFrame* Clone();

    bool IsActiveAt(int frame) const { return beginFrame <= frame && frame < beginFrame + activeLength; }

    std::shared_ptr<LayerLayout> layout;
    std::string scriptFunction;
    int resourceID = -1;
    int beginFrame = 0;
    int activeLength = 1;
    float layerX = 0.0f;
    float layerY = 0.0f;
    float layerZ = 0.0f;
};

}  // namespace Zan
