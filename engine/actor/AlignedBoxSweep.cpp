/*
 * Finds the exact sweep of one axis-aligned box moving straight along x or y against another.
 * StraightAxis picks the axis of the move. OnlyTouchesAcross checks the overlap on the other axis.
 * SweepAlignedBox uses both, then measures the gap ahead of the mover along the move.
 */
#include "engine/actor/AlignedBoxSweep.h"

#include <algorithm>

namespace Orrery {

namespace {

// The axis of a straight move in the plane, or -1.
int StraightAxis(const btVector3& move)
{
    // (x == 0) == (y == 0) holds when both parts are zero or both are set, so a zero move, a
    // diagonal move or any move with a z part gives -1.
    if (move.z() != 0 || (move.x() == 0) == (move.y() == 0))
        return -1;
    return move.x() != 0 ? 0 : 1;
}

}  // namespace

bool OnlyTouchesAcross(const btVector3& moverMin, const btVector3& moverMax, const btVector3& otherMin,
                       const btVector3& otherMax, const btVector3& move)
{
    const int along = StraightAxis(move);
    if (along < 0)
        return false;
    const int across = 1 - along;
    // This is the overlap width across the move. For example, across bounds [0,2] and [2,5] give
    // min(2,5) - max(0,2) = 0, so the boxes only touch.
    return std::min(moverMax[across], otherMax[across]) - std::max(moverMin[across], otherMin[across]) <= 0;
}

std::optional<AlignedBoxHit> SweepAlignedBox(const btVector3& moverMin, const btVector3& moverMax,
                                             const btVector3& otherMin, const btVector3& otherMax,
                                             const btVector3& move)
{
    const int along = StraightAxis(move);
    if (along < 0 || OnlyTouchesAcross(moverMin, moverMax, otherMin, otherMax, move))
        return std::nullopt;
    const btScalar distance = move[along];
    // The gap ahead of the mover's leading face; negative when the mover starts overlapping.
    const btScalar gap = distance > 0 ? otherMin[along] - moverMax[along] : moverMin[along] - otherMax[along];
    const btScalar length = distance > 0 ? distance : -distance;
    // A gap equal to or beyond the move length is never reached. For example, a gap of 3 with a
    // move of 2 gives none.
    if (gap < 0 || gap >= length)
        return std::nullopt;
    btVector3 normal(0, 0, 0);
    normal[along] = distance > 0 ? -1 : 1;
    // For example, a move of +4 along x with a gap of 1 gives fraction 0.25 and normal (-1,0,0).
    return AlignedBoxHit{gap / length, normal};
}

}  // namespace Orrery
