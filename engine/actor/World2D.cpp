/*
 * Owns the Bullet collision world its actors share. Init builds the configuration, dispatcher,
 * broadphase, ghost pair callback, solver and a zero-gravity world, each from the parts before it.
 * Release first removes every object still in the world, then destroys each part before the parts
 * it points to. Both bump the generation so holders can tell their registrations are stale. Update
 * advances one fixed step and counts it. The memo is made once in the constructor and outlives
 * both Init and Release.
 */
#include "engine/actor/World2D.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cstdint>

#include "engine/actor/NarrowMemo.h"
#include "engine/actor/QueryWorld.h"
#include "engine/actor/RestingPairs.h"
#include "host/d3d9/D3DXMath.h"

namespace Orrery {

namespace {

// The sentinel takes one handle, so kMaxObjects objects still fit.
constexpr unsigned short kMaxHandles = World2D::kMaxObjects + 1;
constexpr float kFixedStep = 1.0f / 60.0f;

}  // namespace

World2D::World2D(HSQUIRRELVM v) : memo_(std::make_unique<NarrowMemo>())
{
    AttachSystem(v);
    Init();
}

World2D::~World2D()
{
    Release();
    ownObjects_.clear();
}

void World2D::Init()
{
    // A second Init would leave actors' objects in a world nobody releases.
    if (dynamicsWorld_)
        Release();
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_useEpaPenetrationAlgorithm = 1;
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
    // Wraps the configuration's own box-pair algorithm factory and takes its place on the
    // dispatcher; Release resets the dispatcher before this.
    restingPairs_ = std::make_unique<RestingPairs>(
        configuration_->getCollisionAlgorithmCreateFunc(BOX_2D_SHAPE_PROXYTYPE, BOX_2D_SHAPE_PROXYTYPE));
    dispatcher_->registerCollisionCreateFunc(BOX_2D_SHAPE_PROXYTYPE, BOX_2D_SHAPE_PROXYTYPE, restingPairs_.get());
    broadphase_ = std::make_unique<btAxisSweep3>(btVector3(-2000, -2000, -100), btVector3(12000, 12000, 100),
                                                 kMaxHandles, nullptr, false);
    ghostPairCallback_ = std::make_unique<btGhostPairCallback>();
    broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback_.get());
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamicsWorld_ = std::make_unique<QueryWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                  configuration_.get());
    dynamicsWorld_->setGravity(btVector3(0, 0, 0));
    ++generation_;
}

void World2D::Release()
{
    Clear();
    if (dynamicsWorld_) {
        // Objects actors left behind are theirs: take them out before the world goes.
        btCollisionObjectArray& objects = dynamicsWorld_->getCollisionObjectArray();
        // From the end, so removing an entry never shifts one not yet visited.
        for (int i = objects.size() - 1; i >= 0; --i)
            dynamicsWorld_->removeCollisionObject(objects[i]);
        ++generation_;
    }
    // The world goes before the solver, broadphase and dispatcher it uses, and the dispatcher
    // before the resting pairs and configuration.
    dynamicsWorld_.reset();
    solver_.reset();
    broadphase_.reset();
    ghostPairCallback_.reset();
    dispatcher_.reset();
    restingPairs_.reset();
    configuration_.reset();
}

void World2D::Clear()
{
    if (dynamicsWorld_)
        for (auto& [key, objects] : ownObjects_)
            for (btCollisionObject* object : objects)
                dynamicsWorld_->removeCollisionObject(object);
    ownObjects_.clear();
}

bool World2D::HasRoomFor(std::size_t count) const
{
    // Handles in use count against kMaxObjects: with 16380 in use, 3 more fit and 4 do not.
    return broadphase_ && count <= static_cast<std::size_t>(kMaxObjects - broadphase_->getNumHandles());
}

void World2D::Update()
{
    if (dynamicsWorld_) {
        // A time step of 1 holds about 60 fixed steps, but only one substep is allowed, so each
        // Update advances the world by exactly one 1/60 step.
        dynamicsWorld_->stepSimulation(1.0f, 1, kFixedStep);
        ++steps_;
    }
}

bool World2D::RayTest(D3DXVECTOR3* result, const D3DXVECTOR3& from, const D3DXVECTOR3& to, std::int32_t mask)
{
    if (!dynamicsWorld_)
        return false;
    const btVector3 start(from.x, from.y, from.z);
    const btVector3 end(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    callback.m_collisionFilterGroup = -1;
    // The group takes every bit; the mask keeps only the low 16 bits, so a mask of 0x10002 filters
    // as 2.
    callback.m_collisionFilterMask = static_cast<std::int16_t>(mask);
    dynamicsWorld_->rayTest(start, end, callback);
    if (!callback.hasHit())
        return false;
    if (result) {
        result->x = callback.m_hitPointWorld.x();
        result->y = callback.m_hitPointWorld.y();
        result->z = callback.m_hitPointWorld.z();
    }
    return true;
}

}  // namespace Orrery
