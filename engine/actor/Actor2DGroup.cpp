/*
 * Actor2DGroup owns a list of actors and a priority-ordered pointer array, rebuilt lazily when
 * marked dirty. It steps the actors each frame with one of two routines chosen by SetUpdateType.
 * While an update runs, Clear and Refresh requests from script callbacks are queued and applied
 * once the routine finishes, so the arrays being walked stay unchanged. Actors flagged dead leave
 * the group at a refresh, which releases the group's reference to their script instance and their
 * functions. Contacts are handled in two phases: CacheContactTest runs Bullet contact tests and
 * stores the results for each actor, and ContactTest later gives each stored pair to a script
 * function filtered by masks.
 */
#include "engine/actor/Actor2DGroup.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <boost/pool/pool_alloc.hpp>

#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Class.h"
#include "core/script/classes/IndexVector3.h"
#include "core/script/bind/Function.h"
#include "core/script/bind/Table.h"
#include "core/system/ISystem.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/Camera2D.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

namespace {

// Only collision data of this kind counts as an actor's box in a contact result.
constexpr std::int32_t kActorBoxKind = 1;

// A new result object is needed whenever one is kept in the cache. Pool allocation keeps that
// cheap.
std::shared_ptr<Actor2DGroup::ContactResultActor> NewContactResult()
{
    return std::allocate_shared<Actor2DGroup::ContactResultActor>(
        boost::fast_pool_allocator<Actor2DGroup::ContactResultActor>());
}

}  // namespace

// Bullet calls this once per contact point. A point is ignored when the touched object has no
// data, no owner, or a kind other than an actor box, when the tester has expired, or when both
// boxes belong to the same actor.
btScalar Actor2DGroup::ContactResultActor::addSingleResult(btManifoldPoint& point,
                                                           const btCollisionObjectWrapper* queried, int, int,
                                                           const btCollisionObjectWrapper* touched, int, int)
{
    const auto* mine = static_cast<const ActorCollisionData*>(queried->getCollisionObject()->getUserPointer());
    const auto* other = static_cast<const ActorCollisionData*>(touched->getCollisionObject()->getUserPointer());
    // The tester is held weakly, so an actor freed during the test counts as having no contacts.
    const std::shared_ptr<Actor2D> testing = tester.lock();
    if (!other || !other->owner || !testing || other->kind != kActorBoxKind || other->owner == testing.get() ||
        (mine && mine->owner == other->owner))
        return 0;
    Actor2D& touchedActor = *other->owner;
    // The touched actor is marked as well, which can make it run its contact-test function even if
    // its own test found nothing.
    touchedActor.inContact = 1;
    // There is one entry per touched actor, so points from several of its boxes or several
    // contacts collect together.
    Contacts& entry = contacts[{touchedActor.groupIndex, &touchedActor}];
    // The weak reference is set only by the first point, because later points share the entry.
    if (entry.points.empty())
        entry.other = touchedActor.weak_from_this();
    const btVector3& at = point.m_positionWorldOnB;
    // Stores the contact position on the touched object, along with the index of the box that was
    // hit.
    entry.points.push_back(Point{at.x(), at.y(), at.z(), other->index});
    return 0;
}

Actor2DGroup::Actor2DGroup(HSQUIRRELVM v)
{
    AttachSystem(v);
}

// Members may outlive the group through scripts, so each one is detached here as well as dropped.
Actor2DGroup::~Actor2DGroup()
{
    for (const std::shared_ptr<Actor2D>& actor : members) {
        // Drop needs the system to release the handle. Without it the reference is left as it is.
        if (system)
            Drop(*actor);
        // Scripts may keep the actor: it must not reach this group any more.
        if (actor->actorGroup == this)
            actor->actorGroup = nullptr;
    }
    members.clear();
    sorted.clear();
    contactCache.clear();
    dirty = false;
    // Releasing these lets the closures and camera instance go even if scripts still hold the
    // group.
    moveFunction.Release();
    cameraObject.Release();
}

// Balances the reference that Add took on the actor's script instance.
void Actor2DGroup::Drop(Actor2D& actor)
{
    system->ReleaseScriptHandle(actor.scriptHandle);
    // No group steps the actor again, so its functions can never run: without them, a function
    // that holds the actor (an effect's end-motion function holding the scene that keeps the
    // effect) no longer keeps it, and what it holds, alive once the scripts let go.
    actor.ReleaseFunctions();
}

// The actor joins the end of members, takes the group's current world, and shows up in sorted only
// at the next refresh.
void Actor2DGroup::Add(const std::shared_ptr<Actor2D>& actor)
{
    // Holds the script instance for as long as the actor stays in the group.
    sq_addref(*system->GetVM(), &actor->scriptHandle);
    actor->actorGroup = this;
    actor->world = world;
    actor->groupEntry = members.insert(members.end(), actor);
    dirty = true;
}

void Actor2DGroup::MoveToEnd(Actor2D& actor)
{
    // The splice keeps the stored iterator valid. Because the sort is stable, the actor ends up
    // last among actors with the same priority.
    members.splice(members.end(), members, actor.groupEntry);
    dirty = true;
}

// Called outside an update, this rebuilds at once.
void Actor2DGroup::Refresh()
{
    // From a callback of a running schedule: the schedule's closing refresh does it.
    if (updating_) {
        refreshAfterUpdate_ = true;
        return;
    }
    RefreshNow();
}

void Actor2DGroup::RefreshNow()
{
    if (!dirty || members.empty())
        return;
    sorted.clear();
    // Reserves double the needed size, so adding a few actors does not force a reallocation at
    // each rebuild.
    if (sorted.capacity() < members.size())
        sorted.reserve(members.size() * 2 + 1);
    for (auto it = members.begin(); it != members.end();) {
        Actor2D& actor = **it;
        // A dead actor is dropped and erased here, unless another group has taken its group
        // pointer, in which case that pointer is left alone.
        if (actor.dead) {
            Drop(actor);
            if (actor.actorGroup == this)
                actor.actorGroup = nullptr;
            it = members.erase(it);
        } else {
            sorted.push_back(&actor);
            ++it;
        }
    }
    // The stable sort keeps member-list order within a priority. For example, with priorities A=1,
    // B=0, C=1 the order becomes B, A, C, and groupIndex becomes 0, 1, 2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Actor2D* a, const Actor2D* b) { return a->priority < b->priority; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i]->groupIndex = static_cast<std::int32_t>(i);
    dirty = false;
}

// A nested call from a callback returns without doing anything.
void Actor2DGroup::Update()
{
    if (updating_)
        return;
    // The actors of this update stay alive whatever the callbacks do.
    const std::shared_ptr<Actor2DGroup> keep = shared_from_this();
    // While this flag is set, Clear and Refresh only queue their work.
    updating_ = true;
    // On an exception the flag is reset before rethrowing. Otherwise every later Clear would stay
    // queued.
    try {
        (this->*updateRoutine)();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
    if (!clearsAfterUpdate_.empty()) {
        // Clears run in the order they were asked for. They only mark actors dead; erasure waits
        // for a refresh.
        const std::vector<std::int32_t> masks = std::move(clearsAfterUpdate_);
        clearsAfterUpdate_.clear();
        for (std::int32_t mask : masks)
            Clear(mask);
    }
    // This refresh runs only when one was asked for. Otherwise actors cleared above are removed at
    // the start of the next routine.
    if (refreshAfterUpdate_) {
        refreshAfterUpdate_ = false;
        RefreshNow();
    }
}

// A script error is reported and the update carries on.
void Actor2DGroup::CallMoveFunction()
{
    if (moveFunction.IsNull())
        return;
    try {
        moveFunction.Execute();
    } catch (const std::exception& error) {
        ReportScriptError("Actor2DGroup move function", error);
    }
}

// All updates run first, then the group's move function, then a move for each actor whose update
// returned true.
void Actor2DGroup::UpdateTwoPass()
{
    RefreshNow();
    // After a frame was drawn, what an update or a move reads is out of the caches: asked for
    // ahead.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Each actor is prefetched some places ahead. With two steps, actor j gets step 0 when i
        // is j-4 and step 1 when i is j-2. The second loop uses 8, 6, 4 and 2 places for steps 0
        // to 3.
        for (int step = 0; step < 2; ++step) {
            const std::size_t ahead = i + static_cast<std::size_t>(2 * (2 - step));
            if (ahead < sorted.size())
                sorted[ahead]->PrefetchMove(step);
        }
        Actor2D* actor = sorted[i];
        // group and updateMask are bit sets. The actor is stepped when they share any bit.
        if (actor->isActive && (actor->group & updateMask))
            actor->Update();
    }
    CallMoveFunction();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        for (int step = 0; step < Actor2D::kPrefetchSteps; ++step) {
            const std::size_t ahead = i + static_cast<std::size_t>(2 * (Actor2D::kPrefetchSteps - step));
            if (ahead < sorted.size())
                sorted[ahead]->PrefetchMove(step);
        }
        Actor2D* actor = sorted[i];
        if (actor->isActive && (actor->group & updateMask) && actor->updateResult) {
            // The hit flags are reset before each move, so afterwards they describe this move
            // only.
            actor->hitLeft = actor->hitTop = actor->hitRight = actor->hitBottom = 0;
            actor->Move(camera, actor->vx, actor->vy);
        }
    }
    // Picks up deaths and priority changes made during the callbacks.
    RefreshNow();
}

void Actor2DGroup::UpdateSinglePass()
{
    RefreshNow();
    if (sorted.empty())
        return;
    // The per-actor contact test is not run: no script operation sets its callbacks.
    for (Actor2D* actor : sorted) {
        if (actor->isActive) {
            if (actor->group & updateMask)
                actor->Update();
            // The move depends only on updateResult. An actor outside updateMask still moves,
            // using its last result.
            if (actor->updateResult) {
                actor->hitLeft = actor->hitTop = actor->hitRight = actor->hitBottom = 0;
                actor->Move(camera, actor->vx, actor->vy);
            }
        } else if (!actor->dead && actor->onScreenCallback) {
            actor->onScreenCallback(camera);
        }
    }
    RefreshNow();
}

// Works only on the actors in sorted, meaning those present at the last refresh. Their collision
// is removed now, and the list entry goes at the next refresh.
void Actor2DGroup::Clear(std::int32_t mask)
{
    if (updating_) {
        clearsAfterUpdate_.push_back(mask);
        return;
    }
    for (Actor2D* actor : sorted) {
        if (!(actor->group & mask))
            continue;
        Drop(*actor);
        actor->dead = true;
        actor->isActive = false;
        actor->RemoveCollision();
    }
    dirty = true;
}

void Actor2DGroup::CacheContactTest()
{
    // Without a world, the previous cache and contact flags stay as they were.
    if (!world || !world->World())
        return;
    btCollisionWorld& collision = *world->World();
    for (Actor2D* actor : sorted)
        actor->inContact = 0;
    contactCache.clear();
    std::shared_ptr<ContactResultActor> result = NewContactResult();
    // Callbacks below may refresh the group: hold the members of this pass.
    std::vector<std::shared_ptr<Actor2D>> pass;
    pass.reserve(sorted.size());
    for (Actor2D* actor : sorted)
        pass.push_back(actor->shared_from_this());
    for (const std::shared_ptr<Actor2D>& actor : pass) {
        if (!actor->isActive || !(actor->group & updateMask) || !actor->controller)
            continue;
        result->tester = actor;
        // The query belongs to every group. The mask is the low 16 bits of callbackMask, so
        // 0x10003 becomes 0x0003.
        result->m_collisionFilterGroup = -1;
        result->m_collisionFilterMask = static_cast<std::int16_t>(actor->callbackMask);
        AnimationControllerBase& controller = *actor->controller;
        // Only the controller's first firstCount entries are tested.
        for (std::int32_t i = 0; i < controller.firstCount; ++i)
            collision.contactTest(&controller.firstEntries[static_cast<std::size_t>(i)]->object, *result);
        // A result with contacts is kept and a new one started. An empty result is reused for the
        // next actor.
        if (!result->contacts.empty()) {
            actor->inContact = 1;
            contactCache.push_back(result);
            result = NewContactResult();
        }
    }
    // Functions run only after every test, so nothing they change affects this pass.
    for (const std::shared_ptr<Actor2D>& actor : pass)
        if (actor->inContact && actor->HasContactTestFunction())
            actor->CallContactTestFunction();
}

// Calls function(tester, other, points) for each cached pair where the tester's callbackGroup
// shares a bit with maskA and the other's shares a bit with maskB. A pair that is handed out is
// removed, so another call with different masks only sees the pairs still left.
void Actor2DGroup::ContactTest(std::int32_t maskA, std::int32_t maskB, const Sqrat::Object& function)
{
    if (!world || function.GetType() != OT_CLOSURE)
        return;
    // The function runs with the system's script table as `this`, or with a null environment if
    // there is none.
    Sqrat::Object env;
    if (Sqrat::Table* table = system->GetScriptTable())
        env = *table;
    const Sqrat::Function call(function.GetVM(), env.GetObject(), function.GetObject());
    HSQUIRRELVM v = function.GetVM();
    // Handing out may call scripts that run CacheContactTest again: work on the cache as it is.
    std::list<std::shared_ptr<ContactResultActor>> cache = contactCache;
    for (const std::shared_ptr<ContactResultActor>& result : cache) {
        const std::shared_ptr<Actor2D> tester = result->tester.lock();
        // Results from a dead or filtered-out tester stay cached for a later call.
        if (!tester || tester->dead || !(tester->callbackGroup & maskA))
            continue;
        for (auto it = result->contacts.begin(); it != result->contacts.end();) {
            const std::shared_ptr<Actor2D> other = it->second.other.lock();
            // Pairs whose other actor is gone are discarded even when the masks would not match.
            if (!other || other->dead) {
                it = result->contacts.erase(it);
                continue;
            }
            if (!(other->callbackGroup & maskB)) {
                ++it;
                continue;
            }
            // Copies of the points: the script may keep the array and its elements.
            const std::vector<ContactResultActor::Point> points = std::move(it->second.points);
            it = result->contacts.erase(it);
            sq_newarray(v, 0);
            for (const ContactResultActor::Point& point : points) {
                IndexVector3 element;
                element.x = point.x;
                element.y = point.y;
                element.z = point.z;
                element.index = point.index;
                Sqrat::PushVar(v, element);
                sq_arrayappend(v, -2);
            }
            // Takes a reference to the array and pops it, leaving the stack as it was.
            Sqrat::Object list = Sqrat::Object::FromStack(v, -1);
            sq_poptop(v);
            try {
                // An error is reported for this pair only, and the remaining pairs are still
                // handed out.
                call.Execute(Sqrat::Object(tester->scriptHandle, v), Sqrat::Object(other->scriptHandle, v), list);
            } catch (const std::exception& error) {
                ReportScriptError("Actor2DGroup contact function", error);
            }
        }
    }
    // Results whose pairs have all been handed out or discarded leave the cache.
    contactCache.remove_if([](const std::shared_ptr<ContactResultActor>& result) { return result->contacts.empty(); });
}

void Actor2DGroup::SetWorld(const Sqrat::Object& value)
{
    // Only actors added after this take the new world. Current members keep the one they had.
    world = SharedInstanceOf<World2D, World2D>(value.GetVM(), value.GetObject());
}

void Actor2DGroup::SetCamera(const Sqrat::Object& value)
{
    // The script object is kept so the camera outlives the raw pointer that routines pass to Move.
    const std::shared_ptr<Camera2D> given = SharedInstanceOf<Camera2D, Camera2D>(value.GetVM(), value.GetObject());
    if (!given) {
        camera = nullptr;
        cameraObject.Release();
        return;
    }
    cameraObject = value;
    camera = given.get();
}

void Actor2DGroup::SetUpdateType(std::int32_t type)
{
    // Type 1 selects the two-pass routine. Any other value selects the single pass.
    updateRoutine = type == 1 ? &Actor2DGroup::UpdateTwoPass : &Actor2DGroup::UpdateSinglePass;
}

void Actor2DGroup::SetMoveCallbackFunction(const Sqrat::Object& function)
{
    // Anything other than a closure clears the move function.
    if (function.GetType() != OT_CLOSURE) {
        moveFunction.Release();
        return;
    }
    Sqrat::Object env;
    if (Sqrat::Table* table = system->GetScriptTable())
        env = *table;
    moveFunction = Sqrat::Function(function.GetVM(), env.GetObject(), function.GetObject());
}

}  // namespace Orrery
