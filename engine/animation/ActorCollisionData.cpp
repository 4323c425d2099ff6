#include "engine/animation/ActorCollisionData.h"

namespace Orrery {

ActorCollisionData::ActorCollisionData(std::int32_t entryIndex, Actor2D* entryOwner, const btTransform* transform)
    : index(entryIndex), owner(entryOwner), shape(std::make_shared<btBox2dShape>(btVector3(1, 1, 1))),
      controllerTransform(transform)
{
    // Margin 0 before any scaling, so the half extents are the scaling itself.
    shape->setMargin(0);
    object.setCollisionShape(shape.get());
    object.setUserPointer(this);
}

void ActorCollisionData::UpdateWorldTransform()
{
    object.setWorldTransform(*controllerTransform * local);
    worldStale = false;
}

}  // namespace Orrery
