/*
 * Declares the key frame's stored properties and reads, writes and copies key frames. A key is
 * stored as its property record followed by an optional layout member, and Load reads them back in
 * that order, accepting only version 1.
 */
#include "zan/core/document/KeyFrame.h"

#include "zan/core/serial/Record.h"

namespace Zan {

void KeyFrame::DeclareProperties(TMemBinder<KeyFrame>& properties)
{
    properties.AddProperty<std::string>("scriptFunction", &KeyFrame::scriptFunction);
    properties.AddProperty<int>("resourceID", &KeyFrame::resourceID);
    properties.AddProperty<float>("layerX", &KeyFrame::layerX);
    properties.AddProperty<float>("layerY", &KeyFrame::layerY);
    properties.AddProperty<float>("layerZ", &KeyFrame::layerZ);
    properties.AddProperty<int>("beginFrame", &KeyFrame::beginFrame);
    properties.AddProperty<int>("activeLength", &KeyFrame::activeLength);
}

bool KeyFrame::Save(IFileIO* stream)
{
    if (stream == nullptr || !WritePropertyRecord(stream, this))
        return false;
    return WriteOptionalMember(stream, layout.get());
}

// Fails on a null stream, on any version but 1, or on a bad record. If the layout read fails, the
// key keeps the property values already read and its previous layout.
bool KeyFrame::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    // A layout of a class that is no layout is disposed; the key then has none.
    LayerLayout* loaded = nullptr;
    if (!ReadOptionalMember<LayerLayout>(stream, version, &loaded))
        return false;
    // The layout's handle ends it through DisposeSerializable instead of plain delete.
    if (loaded != nullptr)
        layout.reset(loaded, [](LayerLayout* dying) { DisposeSerializable(dying); });
    else
        layout.reset();
    return true;
}

// The copy's layout is a fresh clone, not a shared one, so its owner stays unset until the caller
// sets it, as Layer::Clone does.
KeyFrame* KeyFrame::Clone()
{
    auto* copy = new KeyFrame;
    copy->beginFrame = beginFrame;
    copy->activeLength = activeLength;
    copy->resourceID = resourceID;
    copy->layerX = layerX;
    copy->layerY = layerY;
    copy->layerZ = layerZ;
    copy->scriptFunction = scriptFunction;
    if (layout)
        copy->layout = layout->Clone();
    return copy;
}

}  // namespace Zan
