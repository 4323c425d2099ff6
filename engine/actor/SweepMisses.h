#pragma once

#include <LinearMath/btTransform.h>

#include <algorithm>

namespace Orrery {

// Each axis kept or mirrored, no turn.
bool IsAxisAligned(const btMatrix3x3& basis);

// A sweep of an actor's body box that does not move: the collision library sees no velocity and
// reports no hit, even against a box the body starts inside, so the sweep need not run. The
// basis must keep or mirror each axis without turning, so that the library's turn between the
// two ends (the basis times its inverse) comes out exactly zero. Pure: any thread. Inline: it
// runs before every sweep, and almost every sweep moves.
inline bool SweepHasNoMotion(const btTransform& from, const btVector3& to)
{
    const btVector3& start = from.getOrigin();
    return to.x() == start.x() && to.y() == start.y() && to.z() == start.z() && IsAxisAligned(from.getBasis());
}

// How far the bounds must overlap across the move. Corner to corner, a float step apart, the
// library's contact normal is rounding noise and may point either way (it then reports a hit
// at once); face to face it does not.
inline constexpr btScalar kPartingAcross = btScalar(1);

// A sweep straight along x or y (the other coordinates of the move exactly zero) away from a
// convex object whose bounds lie wholly behind the mover's bounds on that axis, touching
// allowed, and overlap them across it by kPartingAcross: a plane parts the two and the move only
// widens the gap, so the library finds the pair parting before anything else and reports no
// hit, and the object need not be tested. Bounds as the shapes give them at the sweep's start;
// the mover's basis must pass IsAxisAligned, so that the library sees no turn. Pure: any thread.
inline bool SweepLeavesBehind(const btVector3& moverMin, const btVector3& moverMax, const btVector3& otherMin,
                              const btVector3& otherMax, const btVector3& move)
{
    if (move.z() != 0 || (move.x() == 0) == (move.y() == 0))
        return false;
    const int along = move.x() != 0 ? 0 : 1;
    const int across = 1 - along;
    if (std::min(moverMax[across], otherMax[across]) - std::max(moverMin[across], otherMin[across]) < kPartingAcross)
        return false;
    if (move[along] > 0)
        return otherMax[along] <= moverMin[along];
    if (move[along] < 0)
        return otherMin[along] >= moverMax[along];
    return false;  // not a number
}

}  // namespace Orrery
