#include "engine/actor/StraightSweep.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include "engine/actor/NarrowMemo.h"
#include "engine/actor/SweepMisses.h"

namespace Orrery {

namespace {

// Each broadphase candidate along the move goes through the callback's filter and then the
// narrow test, until a hit at the very start leaves nothing closer to find.
class SweepCandidates final : public btBroadphaseRayCallback {
public:
    SweepCandidates(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                    btCollisionWorld::ConvexResultCallback& callback, btScalar allowedPenetration, NarrowMemo* memo)
        : shape_(shape), from_(from), to_(to), callback_(callback), allowedPenetration_(allowedPenetration), memo_(memo)
    {
        // The broadphase's cached ray: a move too short to have a direction has none.
        const btVector3 move = to.getOrigin() - from.getOrigin();
        const btVector3 direction = move.fuzzyZero() ? btVector3(0, 0, 0) : move.normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
            m_signs[i] = m_rayDirectionInverse[i] < btScalar(0);
        }
        m_lambda_max = direction.dot(move);
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        if (callback_.m_closestHitFraction == btScalar(0))
            return false;
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!callback_.needsCollision(object->getBroadphaseHandle()))
            return true;
        if (memo_)
            memo_->Query(shape_, from_, to_, *object, callback_, allowedPenetration_);
        else
            btCollisionWorld::objectQuerySingle(&shape_, from_, to_, object, object->getCollisionShape(),
                                                object->getWorldTransform(), callback_, allowedPenetration_);
        return true;
    }

private:
    const btConvexShape& shape_;
    const btTransform& from_;
    const btTransform& to_;
    btCollisionWorld::ConvexResultCallback& callback_;
    btScalar allowedPenetration_;
    NarrowMemo* memo_;
};

}  // namespace

void StraightSweep(btCollisionWorld& world, const btConvexShape& shape, const btTransform& from, const btTransform& to,
                   btCollisionWorld::ConvexResultCallback& callback, btScalar allowedPenetration, NarrowMemo* memo)
{
    if (!(from.getBasis() == to.getBasis()) || !IsAxisAligned(from.getBasis())) {
        world.convexSweepTest(&shape, from, to, callback, allowedPenetration);
        return;
    }
    // The shape's bounds at the origin, as the library has them: the rotation it reads from a
    // kept or mirrored basis is none or a half turn about an axis, which leaves every extent
    // as it is (times one, plus zeros), so they are the upright bounds.
    btVector3 minimum;
    btVector3 maximum;
    shape.getAabb(btTransform::getIdentity(), minimum, maximum);
    SweepCandidates candidates(shape, from, to, callback, allowedPenetration, memo);
    world.getBroadphase()->rayTest(from.getOrigin(), to.getOrigin(), candidates, minimum, maximum);
}

}  // namespace Orrery
