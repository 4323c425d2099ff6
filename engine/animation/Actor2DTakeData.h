#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/KeyFrameBox.h"

namespace Orrery {

class IAnimationLayer;

// One key frame of a 2D take. Times are in 1/100 of a frame (a tick).
struct Actor2DKeyFrameData {
    static constexpr int kValueCount = 24;
    static constexpr int kPointCount = 3;

    std::vector<IAnimationLayer*> layers;  // drawn in order; the set owns them
    std::uint8_t layerCount = 0;
    // Sum of the durations of this key frame and all earlier ones of the take.
    std::int32_t endTime = 0;
    std::int32_t flags[2] = {0, 0};
    std::int16_t values[kValueCount] = {};
    std::int16_t pointX[kPointCount] = {};
    std::int16_t pointY[kPointCount] = {};
    std::vector<KeyFrameBox> bodyBox;  // at most one
    std::vector<KeyFrameBox> firstBoxes;
    std::vector<KeyFrameBox> secondBoxes;
};

class IAnimationTake {
public:
    virtual ~IAnimationTake() = default;
    // 1 for a 2D take, 3 for an effect take.
    virtual int GetType() = 0;
};

// One 2D take: a link of its motion's chain. Takes live in their set's take list and never
// move; the chain and the take table only point into it.
class Actor2DTakeData : public IAnimationTake {
public:
    int GetType() override { return 1; }

    Actor2DTakeData* next = nullptr;
    Actor2DTakeData* previous = nullptr;
    std::vector<Actor2DKeyFrameData> keyFrames;
    bool loop = false;
    std::int32_t frameTotal = 0;
    std::int16_t takeValues[2] = {0, 0};
};

}  // namespace Orrery
