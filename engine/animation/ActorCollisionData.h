#pragma once

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBox2dShape.h>

#include <cstdint>
#include <memory>

namespace Orrery {

class Actor2D;

// One collision box of a controller's current key frame: a ghost object whose world transform
// is the controller transform it follows times its own local transform. Game thread only.
class ActorCollisionData {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    ActorCollisionData(std::int32_t index, Actor2D* owner, const btTransform* controllerTransform);
    ActorCollisionData(const ActorCollisionData&) = delete;
    ActorCollisionData& operator=(const ActorCollisionData&) = delete;

    // world = controller transform x local transform; the entry is no longer stale.
    void UpdateWorldTransform();

    std::int32_t kind = 1;
    std::int32_t index = 0;
    Actor2D* owner = nullptr;
    // Half extents (1, 1, 1): the box's size is the shape's local scaling.
    std::shared_ptr<btBox2dShape> shape;
    const btTransform* controllerTransform = nullptr;
    btTransform local = btTransform::getIdentity();
    // Local changed (or the entry came back into use) since the world transform was computed.
    // Kept next to the object's transform: a key frame change reads all three together.
    bool worldStale = true;
    btPairCachingGhostObject object;
};

}  // namespace Orrery
