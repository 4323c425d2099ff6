/*
 * Wraps the collision algorithm the library picks for a pair, so that processCollision is skipped
 * while neither side's placement has changed. CreateCollisionAlgorithm gets the real algorithm
 * from the inner create function and wraps it in a RestingPairAlgorithm placed in aligned memory.
 * The wrapper owns the inner algorithm. Each processCollision call takes a Placement of both sides
 * and compares it with the pair saved at the last run. Time-of-impact and manifold queries always
 * go straight to the inner algorithm.
 */
#include "engine/actor/RestingPairs.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <cstring>
#include <new>

namespace Orrery {

namespace {

// Everything about one side of a pair that its contacts follow: which shape, its size and margin,
// and where the box stands. Compared bit for bit, so -0 against 0 counts as a change.
struct Placement {
    const btCollisionShape* shape = nullptr;
    // The values are nine basis entries, three origin, three scaling and the margin.
    std::array<float, 16> values{};

    static Placement Of(const btCollisionObjectWrapper& body)
    {
        Placement placement;
        placement.shape = body.getCollisionShape();
        const btTransform& transform = body.getWorldTransform();
        const btMatrix3x3& basis = transform.getBasis();
        const btVector3& origin = transform.getOrigin();
        const btVector3& scaling = placement.shape->getLocalScaling();
        placement.values = {basis[0].x(), basis[0].y(), basis[0].z(), basis[1].x(), basis[1].y(), basis[1].z(),
                            basis[2].x(), basis[2].y(), basis[2].z(), origin.x(),   origin.y(),   origin.z(),
                            scaling.x(),  scaling.y(),  scaling.z(),  placement.shape->getMargin()};
        return placement;
    }

    bool operator==(const Placement& other) const
    {
        // A different shape object counts as a change even when every value matches.
        return shape == other.shape && std::memcmp(values.data(), other.values.data(), sizeof(values)) == 0;
    }
};

class RestingPairAlgorithm final : public btCollisionAlgorithm {
public:
    RestingPairAlgorithm(const btCollisionAlgorithmConstructionInfo& info, btCollisionAlgorithm* inner)
        : btCollisionAlgorithm(info), inner_(inner)
    {
    }

    ~RestingPairAlgorithm() override
    {
        // The inner algorithm lives in memory from the dispatcher, so it is destroyed in place and
        // its block handed back to that dispatcher instead of being deleted.
        inner_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(inner_);
    }

    RestingPairAlgorithm(const RestingPairAlgorithm&) = delete;
    RestingPairAlgorithm& operator=(const RestingPairAlgorithm&) = delete;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override
    {
        const Placement first = Placement::Of(*body0);
        const Placement second = Placement::Of(*body1);
        // ran_ makes the first call always run, since the default placements hold a null shape and
        // zero values. On a skip, result gets nothing new from this call.
        if (ran_ && first == first_ && second == second_)
            return;
        inner_->processCollision(body0, body1, dispatchInfo, result);
        // The snapshots are updated only after a run, so every later call is compared with the
        // placements the inner algorithm last saw.
        first_ = first;
        second_ = second;
        ran_ = true;
    }

    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override
    {
        // Nothing is saved for time of impact: each call reaches the inner algorithm.
        return inner_->calculateTimeOfImpact(body0, body1, dispatchInfo, result);
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override { inner_->getAllContactManifolds(manifolds); }

private:
    btCollisionAlgorithm* inner_;
    bool ran_ = false;
    Placement first_;
    Placement second_;
};

}  // namespace

btCollisionAlgorithm* RestingPairs::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                             const btCollisionObjectWrapper* body0,
                                                             const btCollisionObjectWrapper* body1)
{
    btCollisionAlgorithm* inner = inner_->CreateCollisionAlgorithm(info, body0, body1);
    // When the library has no algorithm for the pair, there is nothing to wrap.
    if (inner == nullptr)
        return nullptr;
    // Not from the dispatcher's pool, whose blocks fit the library's algorithms only: the
    // dispatcher frees a block that is not its own with the library's aligned free.
    void* memory = btAlignedAlloc(sizeof(RestingPairAlgorithm), 16);
    // The wrapper takes ownership of inner and releases it in its destructor.
    return new (memory) RestingPairAlgorithm(info, inner);
}

}  // namespace Orrery
