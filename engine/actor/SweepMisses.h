#pragma once

#include <LinearMath/btTransform.h>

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

}  // namespace Orrery
