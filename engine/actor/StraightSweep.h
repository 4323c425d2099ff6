#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

namespace Orrery {

class NarrowMemo;

// btCollisionWorld::convexSweepTest with the same results (the same candidates, met in the same
// order, each tested the same way), cheaper when the cast shape only moves: the library works
// out how far the shape turns between the two ends, and widens its bounds by that, on every
// sweep. When both ends have the same basis, keeping or mirroring each axis (IsAxisAligned),
// the turn is exactly zero and the bounds are the shape's own; any other sweep is the library's.
// With a memo, its narrow tests are taken from and kept in it. Calls the callback from the
// calling thread only; the world must not change meanwhile.
void StraightSweep(btCollisionWorld& world, const btConvexShape& shape, const btTransform& from, const btTransform& to,
                   btCollisionWorld::ConvexResultCallback& callback, btScalar allowedPenetration,
                   NarrowMemo* memo = nullptr);

}  // namespace Orrery
