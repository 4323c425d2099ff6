#pragma once

#include <LinearMath/btVector3.h>

#include <optional>

namespace Orrery {

// Where a box moving straight along x or y (the other coordinates of the move exactly zero)
// first meets another box, both given by their bounds (axis-aligned boxes: the bounds are the
// boxes). The collision library's sweep of two flat boxes without margin can miss a face it
// runs straight into when the positions are not whole numbers; for such boxes the answer is
// exact, so the move step can tell a miss. None when the boxes never meet over the move, when
// they only touch across it (a box beside another's side is not on it), or when the mover
// starts overlapping the other box on both axes. Pure: any thread.
struct AlignedBoxHit {
    btScalar fraction;  // of the move, 0 when the faces touch at the start
    btVector3 normal;   // of the face met, against the move
};
std::optional<AlignedBoxHit> SweepAlignedBox(const btVector3& moverMin, const btVector3& moverMax,
                                             const btVector3& otherMin, const btVector3& otherMax,
                                             const btVector3& move);

// Whether the bounds only touch (or miss) across a straight move: the mover slides past the
// other's side and cannot land on it or run into it. False for any other move.
bool OnlyTouchesAcross(const btVector3& moverMin, const btVector3& moverMax, const btVector3& otherMin,
                       const btVector3& otherMax, const btVector3& move);

}  // namespace Orrery
