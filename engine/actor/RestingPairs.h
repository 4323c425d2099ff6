#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

namespace Orrery {

// Makes the contact algorithm of each box pair of the collision world a wrapper that runs the
// library's own algorithm only when one of the two boxes moved, turned, changed size or shape
// since its last run. A world step recomputes the contacts of every overlapping pair, but a pair
// at rest gives the same contacts again: level pieces touching each other cost a penetration
// search every tick for nothing. Nothing but the step reads those contacts (actors' sweeps and
// contact tests make their own), and a pair whose boxes have not changed keeps what the last run
// found. Registered on a dispatcher; that dispatcher's thread (the game thread).
class RestingPairs final : public btCollisionAlgorithmCreateFunc {
public:
    // inner: the library's create function for the pair's shapes; it outlives this.
    explicit RestingPairs(btCollisionAlgorithmCreateFunc* inner) : inner_(inner) {}

    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;

private:
    btCollisionAlgorithmCreateFunc* inner_;
};

}  // namespace Orrery
