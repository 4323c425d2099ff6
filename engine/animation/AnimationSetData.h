#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationLayer.h"

namespace Orrery {

// The tables of a 2D animation set. A load fills a scratch copy and merges it into the set
// only when it succeeded, so a failed load leaves the set as it was. Not thread-safe: one
// thread at a time (see AnimationSet2D).
class AnimationSetData {
public:
    AnimationSetData() = default;
    ~AnimationSetData();
    AnimationSetData(const AnimationSetData&) = delete;
    AnimationSetData& operator=(const AnimationSetData&) = delete;

    // The first take of motion id, or null.
    Actor2DTakeData* FindTake(std::int32_t id) const;
    // Stores take under id, replacing an older entry.
    void StoreTake(std::int32_t id, Actor2DTakeData* take);
    Actor2DTakeData& AppendTake();
    void AddLayer(IAnimationLayer* layer) { layers.push_back(layer); }

    // The binder entry of a mask slot. Entries are shared and never removed, so mask layers of
    // every load keep a live entry whatever later loads do.
    std::shared_ptr<MaskBinder> BinderOfSlot(std::size_t slot);

    // Moves everything of other into this set (other's takes keep their addresses); the mask
    // table and binder list become other's.
    void MergeFrom(AnimationSetData& other);
    // Releases every layer, forgets the take table and destroys the takes.
    void Clear();

    std::vector<std::pair<std::int32_t, Actor2DTakeData*>> takeTable;  // sorted by id
    std::list<Actor2DTakeData> takes;
    std::vector<std::int32_t> maskTable;
    std::vector<std::shared_ptr<MaskBinder>> maskBinders;
    std::vector<IAnimationLayer*> layers;
};

}  // namespace Orrery
