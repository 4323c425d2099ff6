/*
 * Switches a track to another clip: the packed number is checked against the take list and the
 * chosen take, then the frame, length and cross-fade are reset and every driven node is rebound to
 * the new clip's curves.
 */
#include "platform/model/TakeTrack.h"

#include "platform/model/Take.h"
#include "platform/model/TakePlayerNode.h"

namespace GX4 {

void TakeTrack::SetClip(std::int32_t number)
{
    if (takes == nullptr)
        return;
    // The high half selects the entry and the low half the clip, so 0x00030002 gives entry 3, clip
    // 2.
    const auto entry = static_cast<std::uint32_t>(number) >> 16;
    const auto clip = static_cast<std::uint32_t>(number) & 0xFFFFu;
    if (entry >= takes->size())
        return;
    const _Take& take = *(*takes)[entry].take;
    if (clip >= take.clipCount)
        return;
    clipNumber = number;
    frame = 0;
    length = take.clipLengths[clip];
    // A node whose index lies outside this take keeps its old curves, but it is still reset to
    // frame 0.
    for (TakePlayerNode* node : drivenNodes) {
        if (node->index >= 0 && static_cast<std::uint32_t>(node->index) < take.nodeCount)
            node->SetCurves(*take.nodes[node->index], clip);
        node->SetFrame(0);
    }
    blendFrames = 0;
    blendWeight = 1.0f;
}

}  // namespace GX4
