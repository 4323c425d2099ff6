/*
 * Edits one document's layer and resource lists through index-based calls. New layers and
 * resources get an ID one past the largest held. Each layer edit that can break tree order (a
 * removal or a swap) ends by rebuilding the list from the parent links in RebuildTreeOrder.
 * Removing a layer takes its whole subtree, and removing a resource first detaches it from every
 * layer that uses it. Bad indexes give null, -1 or false without touching the lists.
 */
#include "zan/core/document/ZanController.h"

#include <algorithm>
#include <functional>
#include <new>

#include "zan/core/document/ZanData.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerAccessor.h"
#include "zan/core/document/Player.h"

namespace Zan {

namespace {

// Walks up at most 4096 parent links from layer, so a parent circle ends the walk instead of
// looping; layer itself never counts as its own ancestor.
bool IsAncestor(const Layer* ancestor, const Layer* layer)
{
    std::shared_ptr<Layer> walk = layer->parent.lock();
    for (int depth = 0; walk && depth < 4096; ++depth) {
        if (walk.get() == ancestor)
            return true;
        walk = walk->parent.lock();
    }
    return false;
}

}  // namespace

int ZanController::GetLayerCount() const { return static_cast<int>(document_->layers.size()); }

int ZanController::GetResourceCount() const { return static_cast<int>(document_->resources.size()); }

LayerAccessor* ZanController::GetLayer(int index) const
{
    if (index < 0 || index >= GetLayerCount())
        return nullptr;
    // std::nothrow makes an allocation failure return null too, as a bad index does.
    return new (std::nothrow) LayerAccessor(document_->layers[static_cast<std::size_t>(index)].get());
}

std::shared_ptr<Resource> ZanController::GetResource(int index) const
{
    if (index < 0 || index >= GetResourceCount())
        return nullptr;
    return document_->resources[static_cast<std::size_t>(index)];
}

std::unique_ptr<Player> ZanController::CreatePlayer(HSQUIRRELVM v)
{
    auto player = std::make_unique<Player>(this);
    // Without a machine, or with autostart off, the player comes back unattached and unstaged.
    if (v != nullptr && document_->autostart) {
        player->AttachToVM(v, nullptr, false);
        player->BeginStage(0);
    }
    return player;
}

int ZanController::AddLayer(const std::shared_ptr<Layer>& layer, bool front)
{
    if (!layer)
        return -1;
    int largest = -1;
    for (const auto& existing : document_->layers)
        if (existing)
            largest = std::max(largest, existing->layerID);
    // The new ID is one past the largest held, e.g. IDs 3 and 7 give 8; with no layers, or only
    // negative IDs, it is 1. Any ID the layer came with is overwritten.
    layer->layerID = largest >= 0 ? largest + 1 : 1;
    layer->document = document_;
    auto& layers = document_->layers;
    // A front insertion returns 0 and moves every other layer's index up by one; a back insertion
    // returns the last index. No tree-order rebuild runs here.
    if (front) {
        layers.insert(layers.begin(), layer);
        return 0;
    }
    layers.push_back(layer);
    return static_cast<int>(layers.size()) - 1;
}

bool ZanController::RemoveLayer(int index)
{
    if (index < 0 || index >= GetLayerCount())
        return false;
    auto& layers = document_->layers;
    std::shared_ptr<Layer> target = layers[static_cast<std::size_t>(index)];
    // Only the removed layer itself is checked against the template ID.
    if (target && target->layerID == document_->templateLayerID)
        document_->templateLayerID = -1;
    // Children first, depth first; each gives up its self handle and leaves the list.
    std::function<void(const std::shared_ptr<Layer>&, int)> remove = [&](const std::shared_ptr<Layer>& layer, int depth) {
        if (!layer || depth > 4096)
            return;
        // Loops over a copy of the children list, so changes to that list during the walk cannot
        // disturb the loop; a layer listed as its own child is skipped, and the descent stops past
        // depth 4096.
        for (const auto& weakChild : std::vector<std::weak_ptr<Layer>>(layer->children))
            if (std::shared_ptr<Layer> child = weakChild.lock(); child && child != layer)
                remove(child, depth + 1);
        layer->ReleaseSelf();
        // Erases by value rather than by index, since earlier removals in this walk have already
        // shifted positions.
        layers.erase(std::remove(layers.begin(), layers.end(), layer), layers.end());
    };
    remove(target, 0);
    // The rebuild drops removed layers from surviving parents' children lists.
    RebuildTreeOrder();
    return true;
}

bool ZanController::SwapLayer(int a, int b)
{
    if (a < 0 || b < 0 || a >= GetLayerCount() || b >= GetLayerCount() || a == b)
        return false;
    auto& layers = document_->layers;
    Layer* first = layers[static_cast<std::size_t>(a)].get();
    Layer* second = layers[static_cast<std::size_t>(b)].get();
    // Refused for null entries and when one layer is an ancestor of the other.
    if (first == nullptr || second == nullptr || IsAncestor(first, second) || IsAncestor(second, first))
        return false;
    std::swap(layers[static_cast<std::size_t>(a)], layers[static_cast<std::size_t>(b)]);
    RebuildTreeOrder();
    return true;
}

void ZanController::RebuildTreeOrder()
{
    auto& layers = document_->layers;
    // Children lists are rebuilt from the parent links in current list order, so sibling order
    // follows the list as it stands, e.g. after a swap.
    for (const auto& layer : layers)
        if (layer)
            layer->children.clear();
    for (const auto& layer : layers)
        if (layer)
            if (std::shared_ptr<Layer> parent = layer->parent.lock())
                parent->children.push_back(layer);
    std::vector<std::shared_ptr<Layer>> ordered;
    ordered.reserve(layers.size());
    // E.g. the list [C, A, B] with C's parent A gives A the children [C], the roots A and B, and
    // the new list [A, C, B]. Appends stop at the old list size or past depth 4096.
    std::function<void(const std::shared_ptr<Layer>&, int)> append = [&](const std::shared_ptr<Layer>& layer, int depth) {
        if (depth > 4096 || ordered.size() >= layers.size())
            return;
        ordered.push_back(layer);
        for (const auto& weakChild : layer->children)
            if (std::shared_ptr<Layer> child = weakChild.lock())
                append(child, depth + 1);
    };
    for (const auto& layer : layers)
        if (layer && !layer->parent.lock())
            append(layer, 0);
    layers = std::move(ordered);
}

int ZanController::AddResource(const std::shared_ptr<Resource>& resource)
{
    if (!resource)
        return -1;
    int largest = -1;
    for (const auto& existing : document_->resources)
        if (existing)
            largest = std::max(largest, existing->resourceID);
    // IDs follow the same rule as layers: one past the largest held, or 1 when there is none.
    resource->resourceID = largest >= 0 ? largest + 1 : 1;
    document_->resources.push_back(resource);
    return static_cast<int>(document_->resources.size()) - 1;
}

bool ZanController::RemoveResource(int index)
{
    if (index < 0 || index >= GetResourceCount())
        return false;
    auto& resources = document_->resources;
    std::shared_ptr<Resource> resource = resources[static_cast<std::size_t>(index)];
    // Layers are detached before the resource is released and erased, so no layer still points at
    // it.
    for (const auto& layer : document_->layers)
        if (layer && layer->resource == resource)
            layer->resource.reset();
    ReleaseReference(resource.get());
    resources.erase(resources.begin() + index);
    return true;
}

// Searches in list order and removes the first match; an unknown ID returns false.
bool ZanController::RemoveResourceById(int id)
{
    auto& resources = document_->resources;
    for (std::size_t i = 0; i < resources.size(); ++i)
        if (resources[i] && resources[i]->resourceID == id)
            return RemoveResource(static_cast<int>(i));
    return false;
}

}  // namespace Zan
