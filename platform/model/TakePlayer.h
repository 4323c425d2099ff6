#pragma once

#include "host/d3d9/D3DXMath.h"
#include "platform/model/TakePlayerNode.h"
#include "platform/model/TakeTrack.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GX4 {

class _Take;

// Poses the node tree of a take: a player node per take node, a track choosing the clip and the
// frame, and the nodes' world matrices (W included) after UpdateMatrices. Game thread only.
class TakePlayer {
public:
    TakePlayer();
    ~TakePlayer();
    TakePlayer(const TakePlayer&) = delete;
    TakePlayer& operator=(const TakePlayer&) = delete;

    // False for an empty handle, or when the take's tree differs from the first take's.
    bool AddTake(const std::shared_ptr<_Take>& take);
    // Makes the player nodes from the first take; nothing without takes.
    void Build();
    // Plays the clip from frame 0 without a cross-fade and poses the nodes. The node name and
    // the flag do not change the pose.
    void SetTake(std::int32_t clipNumber, const char* nodeName, bool flag);
    void SetNodeTake(std::int32_t clipNumber, const char* nodeName);
    // Advances every track by frames (0 holds the pose); clips loop.
    void Advance(std::uint32_t frames);
    void UpdateMatrices();
    // The node whose take node has exactly this name; null for unknown names and the root.
    TakePlayerNode* FindNode(const char* name);
    void Clear();

    const std::vector<TakeEntry>& Takes() const { return takes_; }
    std::uint32_t TotalClipCount() const { return totalClipCount_; }
    const std::shared_ptr<_Take>& CurrentTake() const { return currentTake_; }
    std::uint32_t NodeCount() const { return static_cast<std::uint32_t>(nodes_.size()); }
    TakePlayerNode* Node(std::uint32_t index) { return index < nodes_.size() ? nodes_[index].get() : nullptr; }
    TakeTrack& MainTrack() { return mainTrack_; }

    D3DXMATRIX world;  // W; the owner writes it directly

private:
    std::vector<TakeEntry> takes_;
    std::uint32_t totalClipCount_ = 0;
    std::shared_ptr<_Take> currentTake_;
    std::vector<std::unique_ptr<TakePlayerNode>> nodes_;  // index 0 is the root
    TakeTrack mainTrack_;
    std::vector<TakeTrack*> tracks_;  // the main track first
};

}  // namespace GX4
