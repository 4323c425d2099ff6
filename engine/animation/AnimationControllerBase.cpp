/*
 * Supplies the default collision bookkeeping and render wiring shared by controllers. There are
 * three lists of collision entries, each with a count of how many of its entries are active.
 * Transform updates walk all three lists, but only the second list is added to or removed from a
 * Bullet collision world. ConnectRenderSlot ties a render slot to RenderRoutine, which runs
 * PrepareDraw and then Draw.
 */
#include "engine/animation/AnimationControllerBase.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include "engine/animation/ActorCollisionData.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {

AnimationControllerBase::AnimationControllerBase(Actor2D* controllerOwner) : owner(controllerOwner) {}

AnimationControllerBase::~AnimationControllerBase()
{
    // Disconnect first so the slot can no longer call RenderRoutine through the captured this of a
    // dying object.
    renderConnection.disconnect();
    // Qualified so the base lists are emptied; derived overrides such as a no-op ClearCollision
    // are already gone here.
    AnimationControllerBase::ClearCollision();
}

void AnimationControllerBase::ClearCollision()
{
    bodyEntries.clear();
    firstEntries.clear();
    secondEntries.clear();
    bodyCount = firstCount = secondCount = 0;
}

void AnimationControllerBase::UpdateEntryTransform(ActorCollisionData& entry)
{
    entry.UpdateWorldTransform();
}

void AnimationControllerBase::UpdateCollisionTransforms()
{
    // Only the first count entries of each list are visited; each count must not exceed its list's
    // size, since indexing is unchecked.
    for (auto [entries, count] : {std::pair{&bodyEntries, bodyCount}, std::pair{&firstEntries, firstCount},
                                  std::pair{&secondEntries, secondCount}})
        for (std::int32_t i = 0; i < count; ++i)
            UpdateEntryTransform(*(*entries)[static_cast<std::size_t>(i)]);
}

void AnimationControllerBase::AddCollisionToWorld(btCollisionWorld* world, std::int32_t group, std::int32_t mask)
{
    // Filter words keep their 16-bit meaning, sign-extended into Bullet's int fields.
    const int group16 = static_cast<std::int16_t>(group);
    const int mask16 = static_cast<std::int16_t>(mask);
    // Only secondEntries go into the world; RemoveCollisionFromWorld mirrors this, so secondCount
    // must not change between the two calls.
    for (std::int32_t i = 0; i < secondCount; ++i)
        world->addCollisionObject(&secondEntries[static_cast<std::size_t>(i)]->object, group16, mask16);
}

void AnimationControllerBase::RemoveCollisionFromWorld(btCollisionWorld* world)
{
    for (std::int32_t i = 0; i < secondCount; ++i)
        world->removeCollisionObject(&secondEntries[static_cast<std::size_t>(i)]->object);
}

void AnimationControllerBase::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    renderConnection.disconnect();
    // The lambda captures this, so the connection must end before the controller does; a null slot
    // leaves the controller disconnected.
    if (slot)
        renderConnection = slot->Connect(order, [this] { RenderRoutine(); });
}

void AnimationControllerBase::RenderRoutine()
{
    PrepareDraw();
    Draw();
}

}  // namespace Orrery
