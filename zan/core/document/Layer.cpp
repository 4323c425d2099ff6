/*
 * Implements the layer: its stored form, cloning, parent links, key selection by frame, and the
 * blits its scripts queue. A layer owns itself through self_, so handles from GetSelf or
 * CreateShared keep it alive, but dropping them never frees it before ReleaseSelf. Blits move
 * through three stages in order. QueueBlit appends to pending_, SwapCommands makes the pending
 * commands current, PrepareBlits builds a sprite entry for each current command, and DrawBlits
 * hands those entries to the player in two passes.
 */
#include "zan/core/document/Layer.h"

#include <algorithm>
#include <cmath>

#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/TimeLine.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/serial/Record.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/Player.h"

namespace Zan {

namespace {

// NaN must be caught first because std::clamp passes NaN through unchanged.
float Clamp01(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

// Writes a 32-bit count, then, for each object, its class id followed by whatever its own Save
// writes. Every entry must be non-null.
bool WriteObjectList(IFileIO* stream, const std::vector<BaseSerializable*>& objects)
{
    if (!WriteU32(stream, static_cast<std::uint32_t>(objects.size())))
        return false;
    for (BaseSerializable* object : objects) {
        if (!WriteU32(stream, ClassIdOf(*object)))
            return false;
        object->Save(stream);
    }
    return true;
}

}  // namespace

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

// The self handle's deleter deletes the layer, and weakSelf_ is taken from it here, so GetSelf
// works from construction on.
Layer::Layer() : self_(this, [](Layer* layer) { delete layer; }), weakSelf_(self_) {}

// timelines holds raw pointers, so each stored object is ended through DisposeSerializable before
// the list is cleared.
Layer::~Layer()
{
    DetachScriptInstance();
    keys.clear();
    for (ISerializable* object : timelines)
        DisposeSerializable(object);
    timelines.clear();
}

std::shared_ptr<Layer> Layer::CreateShared()
{
    auto* layer = new Layer();
    return layer->GetSelf();
}

// Writes a flag byte, the class's property description, the property values, the key list, the
// stored-object list and the script, the same order Load reads.
bool Layer::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // Always 1, so Load always reads the property block written next.
    const std::uint8_t flag = 1;
    if (!stream->Write(&flag, 1))
        return false;
    ClassBinder().WriteProperties(stream, false);
    ClassBinder().Properties().WriteAll(this, stream);
    std::vector<BaseSerializable*> keyObjects;
    for (const auto& key : keys)
        keyObjects.push_back(key.get());
    if (!WriteObjectList(stream, keyObjects))
        return false;
    std::vector<BaseSerializable*> objects;
    // Entries that are not BaseSerializable are left out of the list, so the count written matches
    // the entries written.
    for (ISerializable* object : timelines)
        if (auto* base = dynamic_cast<BaseSerializable*>(object))
            objects.push_back(base);
    if (!WriteObjectList(stream, objects))
        return false;
    return script.Save(stream);
}

bool Layer::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1)
        return false;
    std::uint8_t flag = 0;
    if (!stream->Read(&flag, 1))
        return false;
    // Reset before reading the values, so a file that does not store this property takes the
    // older-format path below.
    useKeyTimeline = false;
    // With a zero flag, no property block is read before the values.
    if (flag != 0 && !ClassBinder().Properties().ReadBlock(stream, false))
        return false;
    ClassBinder().Properties().ReadAll(this, stream);
    // An object that is not a KeyFrame is disposed and skipped. Each kept key's layout gets this
    // layer as its owner.
    const bool keysRead = ReadMemberList(stream, version, [this](ISerializable* object) {
        auto* key = dynamic_cast<KeyFrame*>(object);
        if (key == nullptr) {
            DisposeSerializable(object);
            return;
        }
        keys.emplace_back(key);
        if (key->layout)
            key->layout->SetOwner(GetSelf());
    }, "key frame");
    if (!keysRead)
        return false;
    // Stored objects of any class are kept as read.
    if (!ReadMemberList(stream, version, [this](ISerializable* object) { timelines.push_back(object); }, "timeline"))
        return false;
    if (!script.Load(stream, version))
        return false;
    if (!useKeyTimeline) {
        // Written before keys had their own span and position.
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

// The copy shares the resource and the document pointer, gets its own clones of keys and layouts,
// and starts with no script instance.
std::shared_ptr<Layer> Layer::Clone()
{
    std::shared_ptr<Layer> copy = CreateShared();
    if (!copy)
        return nullptr;
    // The alias pointers stay null: they would point into this layer's layouts, which the
    // copy does not own; its own layouts set them when they are bound.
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
    // The copy starts detached: no parent link, and it is not listed among any layer's children.
    copy->parentID = -1;
    // The content itself: a compiled script's text would be its placeholder.
    copy->script = script;
    copy->document = document;
    for (const auto& key : keys) {
        KeyFrame* cloned = key->Clone();
        copy->keys.emplace_back(cloned);
        if (cloned->layout)
            cloned->layout->SetOwner(copy);
    }
    // Only stored objects that are TimeLine are cloned; any others are left out of the copy.
    for (ISerializable* object : timelines)
        if (auto* timeline = dynamic_cast<TimeLine*>(object))
            copy->timelines.push_back(timeline->Clone());
    return copy;
}

// Nulls each alias pointer whose address lies in the half-open byte range [layout, layout + size).
// For example, with a layout at 0x1000 of size 0x40, a pointer to 0x1010 is nulled while one to
// 0x1040 is kept. Null pointers lie below any layout and stay null.
void Layer::ForgetAliasesInto(const void* layout, std::size_t size)
{
    const auto* begin = static_cast<const unsigned char*>(layout);
    const auto* end = begin + size;
    auto forget = [begin, end](auto*& pointer) {
        const auto* address = reinterpret_cast<const unsigned char*>(pointer);
        if (address >= begin && address < end)
            pointer = nullptr;
    };
    for (float** pointer : {&roll_x, &roll_y, &roll_z, &cor_x, &cor_y, &cor_z, &scale_x, &scale_y, &scale_z, &cos_x,
                            &cos_y, &cos_z, &alpha})
        forget(*pointer);
    for (int** pointer : {&blend, &colorR, &colorG, &colorB})
        forget(*pointer);
}

// The old parent's entry for this layer is removed before the new one is added, so setting the
// same parent again leaves a single entry. parentID follows the new parent's layerID, or -1 for
// none.
void Layer::SetParent(const std::shared_ptr<Layer>& newParent)
{
    if (std::shared_ptr<Layer> old = parent.lock()) {
        auto& siblings = old->children;
        // Entries of layers that are gone stay where they are.
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                      [this](const std::weak_ptr<Layer>& child) { return child.lock().get() == this; }),
                       siblings.end());
    }
    parent.reset();
    parentID = -1;
    if (newParent) {
        newParent->children.push_back(weakSelf_);
        parentID = newParent->layerID;
    }
    parent = newParent;
}

// Takes the resource's own shared handle. A null resource clears both the handle and the id to -1.
// Always answers S_OK.
HRESULT Layer::AssociateResource(Resource* associated)
{
    resource = associated != nullptr ? associated->GetSelf() : nullptr;
    resourceID = resource ? resource->resourceID : -1;
    return S_OK;
}

// An empty handle fails and keeps the current resource. The same handle again changes nothing.
HRESULT Layer::SetResource(const std::shared_ptr<Resource>& associated)
{
    if (!associated)
        return E_FAIL;
    if (associated == resource)
        return S_OK;
    resource = associated;
    resourceID = associated->resourceID;
    return S_OK;
}

// Sums dst_* from this layer up through every ancestor. For example, a layer at x 10 under a
// parent at 5 under a root at 2 gives x 17. If any pointer is null, nothing is written, and the
// answer is *x, or 0 when x itself is null.
float Layer::GetWorldPosition(float* x, float* y, float* z) const
{
    if (x == nullptr || y == nullptr || z == nullptr)
        return x != nullptr ? *x : 0.0f;
    *x = *y = *z = 0.0f;
    // Parents are weak, so walk holds the ancestor being read alive until the next step.
    std::shared_ptr<const Layer> walk = GetSelf();
    const Layer* layer = this;
    // Bounded by the tree: a document's parent links form no cycle, but a hostile one could.
    for (int depth = 0; layer != nullptr && depth < 4096; ++depth) {
        *x += layer->dst_x;
        *y += layer->dst_y;
        *z += layer->dst_z;
        walk = layer->parent.lock();
        layer = walk.get();
    }
    return *x;
}

HRESULT Layer::Update()
{
    if (scriptInstance.IsNull())
        return E_FAIL;
    prev_x = dst_x;
    prev_y = dst_y;
    prev_z = dst_z;
    script.CallUpdate();
    return S_OK;
}

// Keys are searched in order, and the first active one becomes current. Otherwise the answer is 1
// past the last key's end and 0 before or between keys. For example, with keys at [0,10) and
// [20,25): frame 3 selects key 0, frame 12 gives 0, and frame 25 gives 1. No keys or no resource
// also gives 1.
int Layer::SelectKeyForFrame(int frame, const std::vector<std::shared_ptr<Resource>>& resources)
{
    if (keys.empty() || !resource)
        return 1;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i]->IsActiveAt(frame))
            return SetCurrentKey(static_cast<int>(i), resources);
    const KeyFrame* last = keys.back().get();
    return frame >= last->beginFrame + last->activeLength ? 1 : 0;
}

// Choosing the current key again returns early, keeping any position the script has set. A new key
// resets the position, origin and previous position to the key's, and takes the first resource
// with the key's id. If no resource matches, the layer's resource stays as it was.
int Layer::SetCurrentKey(int index, const std::vector<std::shared_ptr<Resource>>& resources)
{
    if (index < 0 || index >= static_cast<int>(keys.size()))
        return 1;
    if (index == currentKey_)
        return 0;
    const KeyFrame* key = keys[static_cast<std::size_t>(index)].get();
    dst_x = ox = prev_x = key->layerX;
    dst_y = oy = prev_y = key->layerY;
    dst_z = oz = prev_z = key->layerZ;
    currentKey_ = index;
    for (const auto& candidate : resources) {
        if (candidate && candidate->resourceID == key->resourceID) {
            resourceID = candidate->resourceID;
            resource = candidate;
            break;
        }
    }
    return 0;
}

LayerLayout* Layer::CurrentLayout() const
{
    if (currentKey_ < 0 || currentKey_ >= static_cast<int>(keys.size()))
        return nullptr;
    return keys[static_cast<std::size_t>(currentKey_)]->layout.get();
}

// A null source or one without an image texture drops the command. A failed allocation also drops
// it. The order comes from bltOrder, and a negative order draws in DrawBlits' first pass.
void Layer::QueueBlit(RenderCommand command, Resource* source)
{
    if (source == nullptr || !TextureOfImage(source, command.texture))
        return;
    command.kind = RenderCommand::kBlit;
    command.alpha = Clamp01(command.alpha);
    command.resource = source->GetSelf();
    command.order = bltOrder;
    try {
        pending_.push_back(std::move(command));
    } catch (const std::bad_alloc&) {
    }
}

// pending_ is copied into current_, then emptied and given room for 1024 commands for the next
// tick.
void Layer::SwapCommands()
{
    current_ = pending_;
    pending_.clear();
    pending_.reserve(1024);
}

// Emptying entries_ too means DrawBlits draws nothing until the next PrepareBlits.
void Layer::ClearCommands()
{
    pending_.clear();
    current_.clear();
    entries_.clear();
}

// An invisible layer keeps no entries. Only blit commands move by the layer's world position;
// other kinds keep their coordinates. Always answers 0.
int Layer::PrepareBlits()
{
    if (!visible) {
        entries_.clear();
        return 0;
    }
    entries_.resize(current_.size());
    float x = 0.0f, y = 0.0f, z = 0.0f;
    GetWorldPosition(&x, &y, &z);
    for (std::size_t i = 0; i < current_.size(); ++i) {
        RenderEntry& entry = entries_[i];
        entry.command = current_[i];
        PrepareEntrySprite(entry);
        if (entry.command.kind == RenderCommand::kBlit)
            entry.sprite.Translate(x, y, z);
        entry.sprite.Build(0.0f, 0.0f, 0.0f);
    }
    return 0;
}

// Pass 0 draws the runs whose first entry has a negative order, and pass 1 draws the rest.
// Consecutive line commands with the same blend mode form one run, whose order is its first
// entry's. The last argument counts the entries after the first, so 0 means a single entry. For
// example, [line b0, line b0, line b1, blit] gives runs starting at 0 (run 1), 2 and 3.
int Layer::DrawBlits(float x, float y, Player& player)
{
    if (!visible)
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < entries_.size();) {
            const RenderCommand& first = entries_[i].command;
            std::size_t run = 0;
            if (first.kind == RenderCommand::kLine)
                while (i + 1 + run < entries_.size() && entries_[i + 1 + run].command.kind == RenderCommand::kLine &&
                       entries_[i + 1 + run].command.blendMode == first.blendMode)
                    ++run;
            if ((first.order < 0) == (pass == 0))
                player.DrawRenderRun(entries_.data() + i, x, y, static_cast<int>(run));
            i += run + 1;
        }
    }
    return 0;
}

}  // namespace Zan
