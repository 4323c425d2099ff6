#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace GX4 {

class _Take;
class TakePlayerNode;

// One take of a player with the number of its first clip among all the player's clips.
struct TakeEntry {
    std::shared_ptr<_Take> take;
    std::uint32_t firstClip = 0;
    std::uint32_t reserved = 0;
};

// Which clip a set of player nodes plays, at which frame, and the cross-fade left.
class TakeTrack {
public:
    // Plays clip number c from frame 0: the high 16 bits choose the take entry, the low 16 bits
    // the clip of that take. A number naming no clip changes nothing.
    void SetClip(std::int32_t clipNumber);

    const std::vector<TakeEntry>* takes = nullptr;
    std::int32_t clipNumber = -1;
    std::uint32_t frame = 0;
    std::uint32_t length = 0;
    std::int32_t blendFrames = 0;
    float blendWeight = 1.0f;
    std::vector<TakePlayerNode*> drivenNodes;
};

}  // namespace GX4
