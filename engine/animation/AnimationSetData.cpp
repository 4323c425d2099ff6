/*
 * Keeps takeTable sorted by id, using binary search both to find and to insert, while the takes
 * live in a std::list so pointers to them stay valid as more are added. MergeFrom moves a scratch
 * set's contents into this one.
 */
#include "engine/animation/AnimationSetData.h"

#include <algorithm>

namespace Orrery {

namespace {

// Finds the first entry whose id is not less than id; correct only while takeTable stays sorted.
auto LowerBound(const std::vector<std::pair<std::int32_t, Actor2DTakeData*>>& table, std::int32_t id)
{
    return std::lower_bound(table.begin(), table.end(), id,
                            [](const auto& entry, std::int32_t key) { return entry.first < key; });
}

}  // namespace

AnimationSetData::~AnimationSetData()
{
    Clear();
}

Actor2DTakeData* AnimationSetData::FindTake(std::int32_t id) const
{
    auto found = LowerBound(takeTable, id);
    // With ids {2, 5, 9}: 5 lands on 5 and returns its take, 6 lands on 9 and gives null, 10
    // reaches the end and gives null.
    return found != takeTable.end() && found->first == id ? found->second : nullptr;
}

void AnimationSetData::StoreTake(std::int32_t id, Actor2DTakeData* take)
{
    auto found = LowerBound(takeTable, id);
    if (found != takeTable.end() && found->first == id) {
        // Replacing the pointer in place keeps the table's order unchanged.
        takeTable[static_cast<std::size_t>(found - takeTable.begin())].second = take;
        return;
    }
    // Inserting at the lower bound keeps the sort: storing 6 into {2, 5, 9} goes before 9.
    takeTable.insert(takeTable.begin() + (found - takeTable.begin()), {id, take});
}

Actor2DTakeData& AnimationSetData::AppendTake()
{
    return takes.emplace_back();
}

std::shared_ptr<MaskBinder> AnimationSetData::BinderOfSlot(std::size_t slot)
{
    // Grows the list with fresh binders up to slot; slot 3 on an empty list creates four entries.
    while (maskBinders.size() <= slot)
        maskBinders.push_back(std::make_shared<MaskBinder>());
    return maskBinders[slot];
}

void AnimationSetData::MergeFrom(AnimationSetData& other)
{
    // Ids present in both sets end up pointing at other's takes.
    for (const auto& [id, take] : other.takeTable)
        StoreTake(id, take);
    other.takeTable.clear();
    // splice moves the list nodes without copying, so the pointers just stored in the table still
    // point at live takes.
    takes.splice(takes.end(), other.takes);
    layers.insert(layers.end(), other.layers.begin(), other.layers.end());
    other.layers.clear();
    maskTable = std::move(other.maskTable);
    other.maskTable.clear();
    maskBinders = std::move(other.maskBinders);
    other.maskBinders.clear();
}

void AnimationSetData::Clear()
{
    // Layers are released before the takes they may belong to are destroyed.
    for (IAnimationLayer* layer : layers)
        layer->Release();
    layers.clear();
    takeTable.clear();
    takes.clear();
}

}  // namespace Orrery
