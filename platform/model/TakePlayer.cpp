/*
 * Drives a TakePlayer: takes are added only when their trees match, Build makes one player node
 * per node of the first take and points every node at the main track, Advance moves each track's
 * frame and cross-fade and pushes the frame into its nodes, and UpdateMatrices poses them. Build
 * must run after AddTake before the other calls have nodes to work on; Clear drops everything but
 * keeps the main track in tracks_.
 */
#include "platform/model/TakePlayer.h"

#include "platform/model/Take.h"

namespace GX4 {

TakePlayer::TakePlayer()
{
    D3DXMatrixIdentity(&world);
    // The main track reads its clips from the player's own take list.
    mainTrack_.takes = &takes_;
    tracks_.push_back(&mainTrack_);
}

TakePlayer::~TakePlayer()
{
    Clear();
}

bool TakePlayer::AddTake(const std::shared_ptr<_Take>& take)
{
    if (!take)
        return false;
    if (!takes_.empty() && !_Take::HasSameNodes(*takes_.front().take, *take))
        return false;
    // The second value is the clip total so far: takes of 3 and then 2 clips get 0 and 3.
    takes_.push_back({take, totalClipCount_, 0});
    totalClipCount_ += take->clipCount;
    return true;
}

void TakePlayer::Build()
{
    if (takes_.empty())
        return;
    nodes_.clear();
    currentTake_ = takes_.front().take;
    const _Take& take = *currentTake_;
    auto root = std::make_unique<TakePlayerRootNode>();
    root->SetTrack(&mainTrack_);
    nodes_.push_back(std::move(root));
    for (std::uint32_t i = 1; i < take.nodeCount; ++i) {
        const TakeNode& source = *take.nodes[i];
        std::unique_ptr<TakePlayerNode> node;
        if (source.animated != 0) {
            auto curveNode = std::make_unique<TakeControllerCurveNode>();
            // A curve node starts on clip 0 of the first take.
            curveNode->SetCurves(source, 0);
            node = std::move(curveNode);
        } else {
            node = std::make_unique<TakePlayerNode>();
        }
        node->index = static_cast<std::int32_t>(i);
        // Parents have lower indices, so nodes_ already holds this node's parent.
        node->parent = nodes_[source.parent->index].get();
        node->SetTrack(&mainTrack_);
        nodes_.push_back(std::move(node));
    }
    tracks_.assign(1, &mainTrack_);
    // Clip -1 with a length of 0 keeps the track's frame at 0 in Advance.
    mainTrack_.clipNumber = -1;
    mainTrack_.frame = 0;
    mainTrack_.length = 0;
    mainTrack_.blendFrames = 0;
    mainTrack_.blendWeight = 1.0f;
    mainTrack_.drivenNodes.clear();
    for (const auto& node : nodes_)
        mainTrack_.drivenNodes.push_back(node.get());
}

void TakePlayer::SetTake(std::int32_t clipNumber, const char*, bool)
{
    mainTrack_.SetClip(clipNumber);
    mainTrack_.blendFrames = 0;
    mainTrack_.blendWeight = 0.0f;
    UpdateMatrices();
}

void TakePlayer::SetNodeTake(std::int32_t clipNumber, const char*)
{
    mainTrack_.SetClip(clipNumber);
}

void TakePlayer::Advance(std::uint32_t frames)
{
    for (TakeTrack* track : tracks_) {
        // No frames pass at speed 0: the cross-fade holds too (and nothing is divided by 0).
        if (frames != 0) {
            // Fewer fade frames are left than this step covers, so the fade ends at full weight.
            if (static_cast<std::int64_t>(track->blendFrames) < static_cast<std::int64_t>(frames)) {
                track->blendFrames = 0;
                track->blendWeight = 1.0f;
            } else {
                // Example: 10 fade frames advanced by 2 give 5 steps, so the weight moves a fifth
                // of the way to 1 and 8 fade frames remain.
                const float steps = static_cast<float>(track->blendFrames) / static_cast<float>(frames);
                track->blendWeight += (1.0f - track->blendWeight) / steps;
                track->blendFrames -= static_cast<std::int32_t>(frames);
            }
        }
        track->frame = track->length == 0
                           ? 0
                           : static_cast<std::uint32_t>((static_cast<std::uint64_t>(track->frame) + frames) % track->length);
        for (TakePlayerNode* node : track->drivenNodes)
            node->SetFrame(track->frame);
    }
}

void TakePlayer::UpdateMatrices()
{
    // Index order puts parents before children; W comes last, so children see their parent's
    // matrix without it.
    for (const auto& node : nodes_)
        node->UpdateMatrix();
    for (const auto& node : nodes_)
        node->matrix *= world;
}

TakePlayerNode* TakePlayer::FindNode(const char* name)
{
    if (!currentTake_ || name == nullptr)
        return nullptr;
    const std::int32_t index = currentTake_->FindNodeIndex(name);
    // Index 0 is the root, which is never returned; the upper bound rejects an index outside
    // nodes_.
    if (index <= 0 || static_cast<std::size_t>(index) >= nodes_.size())
        return nullptr;
    return nodes_[index].get();
}

void TakePlayer::Clear()
{
    mainTrack_.drivenNodes.clear();
    nodes_.clear();
    tracks_.assign(1, &mainTrack_);
    takes_.clear();
    currentTake_.reset();
    totalClipCount_ = 0;
}

}  // namespace GX4
