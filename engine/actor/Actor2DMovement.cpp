// The move step of an actor: camera edge clamps, the plain and the ground sweep of its body box
// through the world, and the registration of its boxes.

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/script/ScriptErrorLog.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/AlignedBoxSweep.h"
#include "engine/actor/StraightSweep.h"
#include "engine/actor/SweepMisses.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/Camera2D.h"

namespace Orrery {

namespace {

constexpr std::int32_t kOneWayKind = 7;
constexpr std::int32_t kOneWaySubKind = 5;
constexpr float kOneWayCosine = 0.9f;
constexpr float kOpposingDot = -0.01f;
constexpr float kBackOff = 0.01f;
constexpr float kSlideEpsilon = 1.1920929e-7f;
constexpr int kMaxSlides = 4;
// The library stops a sweep up to 0.001 short of the face it meets; an exact hit closer than
// its answer by more than this is one it missed.
constexpr btScalar kMissedBy = 0.005f;

// The hit word of an object: its 16-bit filter group, sign-extended.
std::int32_t HitWordOf(const btCollisionObject* object)
{
    return static_cast<std::int16_t>(object->getBroadphaseHandle()->m_collisionFilterGroup);
}

// Closest hit of a sweep, skipping the mover's own boxes, one-way objects met from anywhere but
// above and, for the ground sweep, hits whose normal does not oppose the move.
class ConvexResultCallback : public btCollisionWorld::ClosestConvexResultCallback {
public:
    ConvexResultCallback(const btVector3& from, const btVector3& to, const btCollisionObject* mover,
                         std::int32_t mask, const btVector3* direction)
        : ClosestConvexResultCallback(from, to), mover_(mover), direction_(direction)
    {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = static_cast<std::int16_t>(mask);
    }

    // The mover's own boxes are left out before the narrow phase runs: a hit on one would be
    // ignored anyway, and the body always starts inside its own boxes.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (!ClosestConvexResultCallback::needsCollision(proxy))
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !IsOwnBox(object) && !LeftBehind(*object);
    }

    // A move straight along x or y: objects it only passes beside are not met.
    void SetStraight(const btCollisionShape& shape, const btTransform& start, const btVector3& move)
    {
        shape.getAabb(start, moverMin_, moverMax_);
        move_ = move;
        straight_ = true;
    }
    // Objects behind the mover need no narrow test (SweepLeavesBehind); after SetStraight.
    void TrustParting() { parting_ = true; }
    const btVector3& MoverMin() const { return moverMin_; }
    const btVector3& MoverMax() const { return moverMax_; }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* hit = result.m_hitCollisionObject;
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : hit->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (straight_ && PassedBeside(*hit))
            return m_closestHitFraction;
        if (const auto* record = static_cast<const ActorCollisionData*>(hit->getUserPointer())) {
            if (IsOwnBox(hit))
                return m_closestHitFraction;
            if (record->kind == kOneWayKind && record->index == kOneWaySubKind) {
                const btVector3 up = hit->getWorldTransform().getBasis() * btVector3(0, -1, 0);
                if (normal.dot(up) < kOneWayCosine)
                    return m_closestHitFraction;
            }
        }
        if (direction_ && !(normal.dot(*direction_) < kOpposingDot))
            return m_closestHitFraction;
        hitWord = HitWordOf(hit);
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    std::int32_t hitWord = 0;

private:
    bool IsOwnBox(const btCollisionObject* object) const
    {
        const auto* record = static_cast<const ActorCollisionData*>(object->getUserPointer());
        const auto* own = static_cast<const ActorCollisionData*>(mover_->getUserPointer());
        return record && own && record->owner == own->owner;
    }

    // Objects a walker has just stopped against, and turns away from, are the common case.
    bool LeftBehind(const btCollisionObject& object) const
    {
        if (!parting_ || !object.getCollisionShape()->isConvex())
            return false;
        btVector3 minimum;
        btVector3 maximum;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), minimum, maximum);
        return SweepLeavesBehind(moverMin_, moverMax_, minimum, maximum, move_);
    }

    // A corner of the mover sliding along another box's side touches it with a normal the
    // library makes up; the mover is not on that box, nor running into it.
    bool PassedBeside(const btCollisionObject& object) const
    {
        btVector3 minimum;
        btVector3 maximum;
        object.getCollisionShape()->getAabb(object.getWorldTransform(), minimum, maximum);
        return OnlyTouchesAcross(moverMin_, moverMax_, minimum, maximum, move_);
    }

    const btCollisionObject* mover_;
    const btVector3* direction_;
    bool straight_ = false;
    bool parting_ = false;
    btVector3 moverMin_;
    btVector3 moverMax_;
    btVector3 move_;
};

// The flat upright boxes along a straight move, met exactly: where the library's sweep missed
// one (or met it later than it lies), the exact hit goes through the callback's filter instead.
class AlignedBoxCheck final : public btBroadphaseAabbCallback {
public:
    AlignedBoxCheck(ConvexResultCallback& callback, const btVector3& from, const btVector3& move)
        : callback_(callback), from_(from), move_(move), length_(move.length())
    {
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        if (shape->getShapeType() != BOX_2D_SHAPE_PROXYTYPE || !IsAxisAligned(object->getWorldTransform().getBasis()) ||
            !callback_.needsCollision(object->getBroadphaseHandle()))
            return true;
        btVector3 minimum;
        btVector3 maximum;
        shape->getAabb(object->getWorldTransform(), minimum, maximum);
        const std::optional<AlignedBoxHit> hit =
            SweepAlignedBox(callback_.MoverMin(), callback_.MoverMax(), minimum, maximum, move_);
        if (!hit || hit->fraction * length_ >= callback_.m_closestHitFraction * length_ - kMissedBy)
            return true;
        btCollisionWorld::LocalConvexResult result(object, nullptr, hit->normal, from_ + move_ * hit->fraction,
                                                   hit->fraction);
        callback_.addSingleResult(result, true);
        return true;
    }

private:
    ConvexResultCallback& callback_;
    btVector3 from_;
    btVector3 move_;
    btScalar length_;
};

struct SweepResult {
    float fraction = 1.0f;
    btVector3 normal{0, 0, 0};
    std::int32_t word = 0;
};

SweepResult Sweep(World2D& world, ActorCollisionData& body, const btVector3& from, const btVector3& to,
                  std::int32_t mask, const btVector3* direction)
{
    const btTransform start(body.object.getWorldTransform().getBasis(), from);
    // Standing actors sweep every tick too.
    if (SweepHasNoMotion(start, to))
        return {};
    const btTransform end(body.object.getWorldTransform().getBasis(), to);
    ConvexResultCallback callback(from, to, &body.object, mask, direction);
    const btVector3 move = to - from;
    const bool straight = (move.x() == 0) != (move.y() == 0) && move.z() == 0;
    const bool upright = IsAxisAligned(start.getBasis());
    if (straight) {
        callback.SetStraight(*body.shape, start, move);
        if (upright)
            callback.TrustParting();
    }
    // Walkers pacing the same ground ask the same narrow tests over and over.
    switch (world.sweeps) {
    case World2D::Sweeps::Library:
        world.World()->convexSweepTest(body.shape.get(), start, end, callback, 0.0f);
        break;
    case World2D::Sweeps::Straight:
        StraightSweep(*world.World(), *body.shape, start, end, callback, 0.0f);
        break;
    case World2D::Sweeps::StraightWithMemo:
        StraightSweep(*world.World(), *body.shape, start, end, callback, 0.0f, &world.Memo());
        break;
    }
    if (straight && upright && body.shape->getShapeType() == BOX_2D_SHAPE_PROXYTYPE) {
        AlignedBoxCheck check(callback, from, move);
        btVector3 sweptMin = callback.MoverMin();
        btVector3 sweptMax = callback.MoverMax();
        sweptMin.setMin(callback.MoverMin() + move);
        sweptMax.setMax(callback.MoverMax() + move);
        world.World()->getBroadphase()->aabbTest(sweptMin, sweptMax, check);
    }
    SweepResult result;
    result.fraction = callback.m_closestHitFraction;
    if (callback.hasHit()) {
        result.normal = callback.m_hitNormalWorld;
        result.word = callback.hitWord;
    }
    return result;
}

}  // namespace

Actor2D::BoundsSource Actor2D::BoundsSourceOf(const ActorCollisionData& entry)
{
    const btTransform& transform = entry.object.getWorldTransform();
    const btMatrix3x3& basis = transform.getBasis();
    const btVector3& origin = transform.getOrigin();
    const btVector3& scaling = entry.shape->getLocalScaling();
    return {basis[0].x(), basis[0].y(), basis[0].z(), basis[1].x(), basis[1].y(), basis[1].z(),
            basis[2].x(), basis[2].y(), basis[2].z(), origin.x(),   origin.y(),   origin.z(),
            scaling.x(),  scaling.y(),  scaling.z()};
}

namespace {

void PrefetchLines(const void* start, std::size_t bytes)
{
    const char* at = static_cast<const char*>(start);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(at + offset);
}

void PrefetchEntry(const ActorCollisionData& entry)
{
    PrefetchLines(&entry, sizeof(ActorCollisionData));
}

}  // namespace

void Actor2D::PrefetchMove(int step) const
{
    switch (step) {
    case 0:
        PrefetchLines(&dead, reinterpret_cast<const char*>(&registeredSteps_) - reinterpret_cast<const char*>(&dead));
        break;
    case 1:
        if (controller)
            PrefetchLines(controller.get(), sizeof(AnimationControllerBase));
        break;
    case 2:
        if (controller) {
            __builtin_prefetch(controller->bodyEntries.data());
            __builtin_prefetch(controller->secondEntries.data());
        }
        break;
    default:
        if (controller) {
            if (controller->bodyCount > 0)
                PrefetchEntry(*controller->bodyEntries.front());
            if (controller->secondCount > 0)
                PrefetchEntry(*controller->secondEntries.front());
        }
        break;
    }
}

void Actor2D::Move(Camera2D* camera, float dx, float dy)
{
    if (collisionMask == 0) {
        x += dx;
        y += dy;
    } else {
        // Without a camera there is nothing to clamp against.
        if (camera) {
            if (collisionMask & camera->groupLeft) {
                const float e = left + dx - camera->left;
                if (e < 0) {
                    hitLeft |= camera->groupLeft;
                    dx -= e;
                }
            }
            if (collisionMask & camera->groupRight) {
                const float e = right + dx - camera->right;
                if (e > 0) {
                    hitRight |= camera->groupRight;
                    dx -= e;
                }
            }
            if (collisionMask & camera->groupTop) {
                const float e = top + dy - camera->top;
                if (e < 0) {
                    hitTop |= camera->groupTop;
                    dy -= e;
                }
            }
            if (collisionMask & camera->groupBottom) {
                const float e = bottom + dy - camera->bottom;
                if (e > 0) {
                    hitBottom |= camera->groupBottom;
                    dy -= e;
                }
            }
        }
        if (stepHeight > 0)
            SweepTestCollisionOnGround(dx, dy);
        else
            SweepTest(dx, dy);
        x += dx;
        y += dy;
    }
    UpdateCollision();
    UpdateTransform();
}

void Actor2D::SweepTest(float& dx, float& dy)
{
    // Without a world (none given, or released) nothing blocks.
    if (!controller || controller->bodyCount <= 0 || collisionMask == 0 || !world || !world->World())
        return;
    ActorCollisionData& body = *controller->bodyEntries.front();
    const btVector3 from = body.object.getWorldTransform().getOrigin();
    const btVector3 to = from + btVector3(dx, dy, 0);
    const SweepResult hit = Sweep(*world, body, from, to, collisionMask, nullptr);
    if (hit.fraction < 1.0f) {
        if (dx > 0)
            hitRight |= hit.word;
        else if (dx < 0)
            hitLeft |= hit.word;
        if (dy > 0)
            hitBottom |= hit.word;
        else if (dy < 0)
            hitTop |= hit.word;
        dx *= hit.fraction;
        dy *= hit.fraction;
    }
}

void Actor2D::SweepTestCollisionOnGround(float& dx, float& dy)
{
    if (!controller || controller->bodyCount <= 0 || collisionMask == 0 || !world || !world->World())
        return;
    ActorCollisionData& body = *controller->bodyEntries.front();
    const btVector3 origin = body.object.getWorldTransform().getOrigin();
    const float h = stepHeight;
    const float nx = groundNormal[0];
    const float ny = groundNormal[1];
    const float s = dy < 0 ? 0.0f : -1.0f;
    const btVector3 along(-ny * dx, nx * dx, 0);
    btVector3 reached = origin;

    if (dx != 0) {
        btVector3 start = origin + btVector3(0, h * s, 0);
        btVector3 target = start + along;
        float remaining = 1.0f;
        int slides = 0;
        bool stopped = false;
        while (remaining > 0.01f) {
            const btVector3 direction = target - start;
            const SweepResult hit = Sweep(*world, body, start, target, collisionMask, &direction);
            if (hit.fraction >= 1.0f) {
                reached = target;
                stopped = true;
                break;
            }
            remaining -= hit.fraction;
            if (dx < 0)
                hitLeft |= hit.word;
            else
                hitRight |= hit.word;
            const btVector3 d = target - start;
            const float length = d.length();
            if (length < 0.01f) {
                reached = start;
                stopped = true;
                break;
            }
            const btVector3 n(hit.normal.x(), hit.normal.y(), 0);
            const btVector3 u = d / length;
            btVector3 reflected = u - 2 * u.dot(n) * n;
            if (reflected.length2() > 0)
                reflected.normalize();
            const btVector3 slide = (reflected - reflected.dot(n) * n) * length;
            const float t = hit.fraction - kBackOff / length;
            const btVector3 contact = start + t * (target - start);
            if (slide.length2() <= kSlideEpsilon || slide.dot(along) <= 0) {
                reached = contact;
                stopped = true;
                break;
            }
            start = contact;
            target = contact + hit.fraction * slide;
            if (++slides == kMaxSlides) {
                reached = target;  // the last slide is taken unswept
                stopped = true;
                break;
            }
        }
        if (!stopped)
            reached = target;
        reached.setY(reached.y() - h * s);
    }

    if (dy != 0) {
        const btVector3 start = reached + btVector3(0, h * s, 0);
        const btVector3 end = reached + btVector3(0, dy - h * s, 0);
        // After a lifted horizontal move the sweep comes down the step height onto whatever the
        // body passed over: a top it meets opposes that move however small dy is (with dy's own
        // direction a near-zero fall would leave the body inside a step it walked onto).
        const btVector3 direction = dx != 0 ? end - start : btVector3(0, dy, 0);
        const SweepResult hit = Sweep(*world, body, start, end, collisionMask, &direction);
        if (hit.fraction < 1.0f) {
            if (dy > 0) {
                hitBottom |= hit.word;
                for (int i = 0; i < 4; ++i)
                    groundNormal[i] = hit.normal.m_floats[i];
            } else {
                hitTop |= hit.word;
                groundNormal[0] = 0;
                groundNormal[1] = -1;
                groundNormal[2] = 0;
                groundNormal[3] = 0;
            }
            reached.setY(start.y() + hit.fraction * (end.y() - start.y()));
        } else {
            groundNormal[0] = 0;
            groundNormal[1] = -1;
            groundNormal[2] = 0;
            groundNormal[3] = 0;
            reached.setY(reached.y() + dy);
        }
    }

    dx = reached.x() - origin.x();
    dy = reached.y() - origin.y();
}

bool Actor2D::RegistrationStillHolds(std::int32_t group16) const
{
    // Compared by owner rather than locked: no reference count traffic on every move.
    if (!world || registeredWorld_.owner_before(world) || world.owner_before(registeredWorld_) ||
        registeredGeneration_ != world->Generation() ||
        registeredGroup_ != group16 || static_cast<std::int32_t>(registered_.size()) != controller->secondCount)
        return false;
    for (std::size_t i = 0; i < registered_.size(); ++i)
        if (registered_[i] != controller->secondEntries[i])
            return false;
    return true;
}

void Actor2D::UpdateRegisteredBounds()
{
    const bool stepped = registeredSteps_ != world->Steps();
    registeredSteps_ = world->Steps();
    for (std::size_t i = 0; i < registered_.size(); ++i) {
        ActorCollisionData& entry = *registered_[i];
        const BoundsSource source = BoundsSourceOf(entry);
        // The bounds are a function of these values alone (the shape and its margin never
        // change): the same bits give the same bounds, and standing actors cost nothing.
        if (!stepped && std::memcmp(source.data(), registeredSources_[i].data(), sizeof(BoundsSource)) == 0)
            continue;
        registeredSources_[i] = source;
        world->World()->updateSingleAabb(&entry.object);
    }
}

void Actor2D::UpdateCollision()
{
    if (!controller) {
        RemoveCollision();
        left = right = x;
        top = bottom = y;
        return;
    }
    const int group16 = static_cast<std::int16_t>(callbackGroup);
    const bool registering = world && world->World() && isActive;
    // The same objects staying with the same filter words only move: taking them out of the
    // broadphase and adding them again every move costs far more than updating their bounds.
    const bool keep = registering && RegistrationStillHolds(group16);
    if (!keep)
        RemoveCollision();
    const float position[3] = {x, y, 0};
    const float rotation[16] = {direction, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    controller->SetCollisionTransform(position, rotation);
    controller->UpdateCollisionTransforms();
    if (keep) {
        UpdateRegisteredBounds();
    } else if (registering && !world->HasRoomFor(static_cast<std::size_t>(controller->secondCount))) {
        // Refused whole, and asked again at the next collision update.
        ReportScriptError("Actor2D collision update",
                          "a World2D holds at most " + std::to_string(World2D::kMaxObjects) +
                              " collision boxes: an actor's " + std::to_string(controller->secondCount) +
                              " are left out");
    } else if (registering) {
        btDiscreteDynamicsWorld& collision = *world->World();
        for (std::int32_t i = 0; i < controller->secondCount; ++i) {
            const std::shared_ptr<ActorCollisionData>& entry = controller->secondEntries[static_cast<std::size_t>(i)];
            collision.addCollisionObject(&entry->object, group16, -1);
            registered_.push_back(entry);
            registeredSources_.push_back(BoundsSourceOf(*entry));
        }
        registeredWorld_ = world;
        registeredGeneration_ = world->Generation();
        registeredSteps_ = world->Steps();
        registeredGroup_ = group16;
    }
    registeredCount = static_cast<std::int32_t>(registered_.size());
    if (controller->bodyCount > 0) {
        const ActorCollisionData& body = *controller->bodyEntries.front();
        btVector3 minimum;
        btVector3 maximum;
        body.shape->getAabb(body.object.getWorldTransform(), minimum, maximum);
        left = minimum.x();
        top = minimum.y();
        right = maximum.x();
        bottom = maximum.y();
    } else {
        left = right = x;
        top = bottom = y;
    }
}

void Actor2D::RemoveCollision()
{
    if (!registered_.empty()) {
        // A world released or built again since has dropped these objects itself.
        const std::shared_ptr<World2D> registeredIn = registeredWorld_.lock();
        if (registeredIn && registeredIn->World() && registeredIn->Generation() == registeredGeneration_)
            for (const std::shared_ptr<ActorCollisionData>& entry : registered_)
                registeredIn->World()->removeCollisionObject(&entry->object);
        registered_.clear();
        registeredSources_.clear();
    }
    registeredCount = 0;
}

}  // namespace Orrery
