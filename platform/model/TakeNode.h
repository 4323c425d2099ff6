#pragma once

#include "core/files/ByteCursor.h"
#include "platform/model/TakeCurve.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

// One node of a take's hierarchy; an animated node has a translation, a rotation and a scale
// curve for every clip of the take (curve i belongs to clip i).
class TakeNode {
public:
    virtual ~TakeNode() = default;

    // Name, animated flag and, when animated, clipCount curve triples.
    bool Read(ByteCursor& in, std::uint32_t clipCount);

    std::int32_t index = 0;
    TakeNode* parent = nullptr;
    std::string name;
    std::uint8_t animated = 0;
    std::vector<TakeVectorCurve> translationCurves;
    std::vector<TakeRotationCurve> rotationCurves;
    std::vector<TakeVectorCurve> scaleCurves;
};

}  // namespace GX4
