/*
 * Holds a layer's record and the self reference that owns it. The constructor makes the layer hold
 * a shared pointer to itself. CreateShared hands out a copy of that pointer, and ReleaseSelf drops
 * the layer's own copy, so the layer is deleted once the last outside holder lets go. Save and
 * Load handle the layer in a fixed order: the property record, the counted keys, the counted
 * stored objects, then the script. Clone, the resource setters and SetParent copy or relink state
 * without touching the self reference.
 */
#include "zan/view/layer/Layer.h"

#include "zan/core/document/TimeLine.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/serial/Record.h"

#include <algorithm>

namespace Zan {

Binder<Layer>& Layer::ClassBinder()
{
    static Binder<Layer> binder("Layer", ".?AVCZanLayer@@");
    return binder;
}

void Layer::DeclareProperties(TMemBinder<Layer>& properties)
{
    properties.AddProperty<int>("resourceID", &Layer::resourceID);
    properties.AddProperty<int>("layerID", &Layer::layerID);
    properties.AddProperty<std::string>("stName", &Layer::stName);
    properties.AddProperty<bool>("visible", &Layer::visible);
    properties.AddProperty<int>("parentID", &Layer::parentID);
    properties.AddProperty<bool>("debugOnly", &Layer::debugOnly);
    properties.AddProperty<float>("dst_x", &Layer::dst_x);
    properties.AddProperty<float>("dst_y", &Layer::dst_y);
    properties.AddProperty<float>("dst_z", &Layer::dst_z);
    properties.AddProperty<float>("prev_x", &Layer::prev_x);
    properties.AddProperty<float>("prev_y", &Layer::prev_y);
    properties.AddProperty<float>("prev_z", &Layer::prev_z);
    properties.AddProperty<float>("ox", &Layer::ox);
    properties.AddProperty<float>("oy", &Layer::oy);
    properties.AddProperty<float>("oz", &Layer::oz);
    properties.AddProperty<bool>("expand", &Layer::expand);
    properties.AddProperty<bool>("useKeyTimeline", &Layer::useKeyTimeline);
}

// The deleter captures the shared state by value, so it can still read the alive flag after the
// layer's own members are gone.
Layer::Layer() : state_(std::make_shared<SelfState>())
{
    // The self reference never deletes a layer that is already being destroyed.
    self_ = std::shared_ptr<Layer>(this, [state = state_](Layer* layer) {
        if (state->alive)
            delete layer;
    });
}

Layer::~Layer()
{
    // Clearing the flag first matters when the layer is deleted directly, as Release does:
    // dropping self_ below then runs the deleter, which sees the flag false and does not delete a
    // second time.
    state_->alive = false;
    for (ISerializable* object : timelines)
        DisposeSerializable(object);
    timelines.clear();
    keys.clear();
    std::shared_ptr<Layer> last = std::move(self_);
}

std::shared_ptr<Layer> Layer::CreateShared()
{
    // The layer's own self reference is the only holder until the copy is returned; after
    // ReleaseSelf the caller's copy is the last one.
    auto* layer = new Layer;
    return layer->self_;
}

void Layer::ReleaseSelf()
{
    // self_ is emptied before the count drops, so if this was the last holder the destructor finds
    // no self reference left to release.
    std::shared_ptr<Layer> last = std::move(self_);
}

bool Layer::Save(IFileIO* stream)
{
    if (stream == nullptr || !WritePropertyRecord(stream, this))
        return false;
    if (!WriteU32(stream, static_cast<std::uint32_t>(keys.size())))
        return false;
    // Writing the call before "&& all" keeps every later record written after one fails; the
    // result is still false.
    bool all = true;
    for (const auto& key : keys)
        all = WriteClassIdAndRecord(stream, *key) && all;
    if (!WriteU32(stream, static_cast<std::uint32_t>(timelines.size())))
        return false;
    for (ISerializable* object : timelines) {
        auto* serializable = dynamic_cast<BaseSerializable*>(object);
        // An object that is no BaseSerializable is included in the count above but gets no record,
        // and the save reports false.
        all = serializable != nullptr && WriteClassIdAndRecord(stream, *serializable) && all;
    }
    return script.Save(stream) && all;
}

bool Layer::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1)
        return false;
    // The flag is reset before the record is read, so it stays false only when the record does not
    // contain it.
    useKeyTimeline = false;
    if (!ReadPropertyRecord(stream, this))
        return false;
    const bool keysRead = ReadMemberList(stream, version, [this](ISerializable* object) {
        if (auto* key = dynamic_cast<KeyFrame*>(object)) {
            keys.emplace_back(key);
            // Key layouts get this layer as owner only while the self reference exists; after
            // ReleaseSelf it is empty and they get no owner.
            if (key->layout && self_)
                key->layout->SetOwner(self_);
        } else {
            // Not a key: ended as a loader ends what it does not keep.
            DisposeSerializable(object);
        }
    });
    if (!keysRead)
        return false;
    if (!ReadMemberList(stream, version, [this](ISerializable* object) { timelines.push_back(object); }))
        return false;
    if (!script.Load(stream, version))
        return false;
    // Example: an older record with dst_x 5 gives every key beginFrame 0, activeLength 1 and
    // layerX 5; the flag is then set so that a later save records it.
    if (!useKeyTimeline) {
        for (const auto& key : keys) {
            key->beginFrame = 0;
            key->activeLength = 1;
            key->layerX = dst_x;
            key->layerY = dst_y;
            key->layerZ = dst_z;
        }
        useKeyTimeline = true;
    }
    return true;
}

bool Layer::QueryType(const std::type_info& type, void** out)
{
    return QueryTypeOf<Layer, void>(this, type, out);
}

std::shared_ptr<Layer> Layer::Clone()
{
    std::shared_ptr<Layer> copy = CreateShared();
    copy->expand = expand;
    copy->resourceID = resourceID;
    copy->resource = resource;
    copy->layerID = layerID;
    copy->stName = stName;
    copy->visible = visible;
    copy->debugOnly = debugOnly;
    copy->useKeyTimeline = useKeyTimeline;
    copy->dst_x = dst_x, copy->dst_y = dst_y, copy->dst_z = dst_z;
    copy->ox = ox, copy->oy = oy, copy->oz = oz;
    copy->prev_x = prev_x, copy->prev_y = prev_y, copy->prev_z = prev_z;
    copy->document = document;
    std::string text;
    script.GetText(text);
    // The script is copied through its text, not as an object.
    copy->script.SetData(text.data(), static_cast<int>(text.size()));
    for (const auto& key : keys) {
        KeyFrame* cloned = key->Clone();
        // Each cloned layout is pointed at the copy, so the copy's keys do not refer back to this
        // layer.
        if (cloned->layout)
            cloned->layout->SetOwner(copy);
        copy->keys.emplace_back(cloned);
    }
    // Only timelines can be copied; nothing else is stored there by this library.
    for (ISerializable* object : timelines)
        if (auto* timeline = dynamic_cast<TimeLine*>(object))
            copy->timelines.push_back(timeline->Clone());
    return copy;
}

HRESULT Layer::AssociateResource(Resource* associated)
{
    // A null resource clears the reference and sets resourceID to -1.
    resource = associated != nullptr ? associated->GetSelf() : nullptr;
    resourceID = resource ? resource->resourceID : -1;
    return S_OK;
}

HRESULT Layer::SetResource(const std::shared_ptr<Resource>& associated)
{
    if (!associated)
        return E_FAIL;
    // Passing the resource already held changes nothing, not even resourceID.
    if (associated != resource) {
        resource = associated;
        resourceID = associated->resourceID;
    }
    return S_OK;
}

void Layer::SetParent(const std::shared_ptr<Layer>& newParent)
{
    if (std::shared_ptr<Layer> old = parent.lock()) {
        auto& siblings = old->children;
        // Entries that have expired lock to null, never compare equal to this layer, and are kept.
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [this](const std::weak_ptr<Layer>& child) { return child.lock().get() == this; }),
                       siblings.end());
    }
    parent.reset();
    parentID = -1;
    if (newParent) {
        newParent->children.push_back(self_);
        // Passing the current parent again removes this layer and appends it at the end of the
        // same children list.
        parentID = newParent->layerID;
    }
    parent = newParent;
}

}  // namespace Zan
