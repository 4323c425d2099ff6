#pragma once

#include <LinearMath/btTransform.h>

namespace Orrery {

// A sweep of an actor's body box that does not move: the collision library sees no velocity and
// reports no hit, even against a box the body starts inside, so the sweep need not run. The
// basis must keep or mirror each axis without turning, so that the library's turn between the
// two ends (the basis times its inverse) comes out exactly zero. Pure: any thread.
bool SweepHasNoMotion(const btTransform& from, const btVector3& to);

}  // namespace Orrery
