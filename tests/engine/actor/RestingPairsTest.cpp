// A world step does not search box pairs at rest again, and a world of plain collision objects
// does not build simulation islands or run the solver: after every step the world's contacts and
// its objects' activation must equal those of a plain collision library world built alike, while
// the boxes rest, move, turn, change size, part and meet again. A world given a rigid body steps
// it as the library's world does.

#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <memory>
#include <vector>

#include "core/script/bind/Sqrat.h"
#include "engine/actor/QueryWorld.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "tests/engine/EngineFixture.h"

namespace EngineTests {
namespace {

using Orrery::ActorCollisionData;
using Orrery::World2D;

// The collision library's world as the engine's world builds it, without the resting pairs.
class PlainWorld {
public:
    PlainWorld()
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 4096;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
        info.m_useEpaPenetrationAlgorithm = 1;
        configuration_ = std::make_unique<btDefaultCollisionConfiguration>(info);
        dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
        broadphase_ = std::make_unique<btAxisSweep3>(btVector3(-2000, -2000, -100), btVector3(12000, 12000, 100),
                                                     16384, nullptr, false);
        solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
        world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                           configuration_.get());
        world_->setGravity(btVector3(0, 0, 0));
    }

    ~PlainWorld()
    {
        btCollisionObjectArray& objects = world_->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i)
            world_->removeCollisionObject(objects[i]);
    }

    PlainWorld(const PlainWorld&) = delete;
    PlainWorld& operator=(const PlainWorld&) = delete;

    btDiscreteDynamicsWorld& World() { return *world_; }
    void Step() { world_->stepSimulation(1.0f, 1, 1.0f / 60.0f); }

private:
    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btAxisSweep3> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
};

// A box's centre, half extents and whether it is mirrored, as an actor's second-list box.
struct Place {
    float x, y, halfWidth, halfHeight;
    bool mirrored = false;
};

// One box as an actor's second-list entry, registered in a world.
class Box {
public:
    Box(std::int32_t index, btCollisionWorld& world, const Place& place) : entry_(index, nullptr, &transform_), world_(world)
    {
        Set(place);
        world_.addCollisionObject(&entry_.object, 1, -1);
    }

    ~Box() { world_.removeCollisionObject(&entry_.object); }

    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    void Put(const Place& place)
    {
        Set(place);
        world_.updateSingleAabb(&entry_.object);
    }

private:
    void Set(const Place& place)
    {
        btMatrix3x3 basis = btMatrix3x3::getIdentity();
        if (place.mirrored)
            basis[0][0] = -1;
        transform_ = btTransform(basis, btVector3(place.x, place.y, 0));
        entry_.shape->setLocalScaling(btVector3(place.halfWidth, place.halfHeight, 1));
        entry_.UpdateWorldTransform();
    }

    btTransform transform_ = btTransform::getIdentity();
    ActorCollisionData entry_;
    btCollisionWorld& world_;
};

// The contacts of a dispatcher, by the index of the pair's boxes.
struct Contact {
    std::int32_t first, second;
    btVector3 onA, onB, normal;
    float distance;
};

std::vector<Contact> ContactsOf(btDispatcher& dispatcher)
{
    std::vector<Contact> contacts;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(i);
        const auto* first = static_cast<const ActorCollisionData*>(manifold.getBody0()->getUserPointer());
        const auto* second = static_cast<const ActorCollisionData*>(manifold.getBody1()->getUserPointer());
        for (int j = 0; j < manifold.getNumContacts(); ++j) {
            const btManifoldPoint& point = manifold.getContactPoint(j);
            contacts.push_back({first->index, second->index, point.getPositionWorldOnA(), point.getPositionWorldOnB(),
                                point.m_normalWorldOnB, point.getDistance()});
        }
    }
    return contacts;
}

void ExpectSameContacts(const std::vector<Contact>& plain, const std::vector<Contact>& ours)
{
    ASSERT_EQ(ours.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours[i].first, plain[i].first);
        EXPECT_EQ(ours[i].second, plain[i].second);
        EXPECT_EQ(ours[i].onA, plain[i].onA);
        EXPECT_EQ(ours[i].onB, plain[i].onB);
        EXPECT_EQ(ours[i].normal, plain[i].normal);
        EXPECT_EQ(ours[i].distance, plain[i].distance);
    }
}

// What a step leaves of the objects themselves: whether each is active, and the broadphase pairs.
struct ObjectStates {
    std::vector<int> activation;
    int pairs = 0;
};

ObjectStates StatesOf(btCollisionWorld& world)
{
    ObjectStates states;
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        states.activation.push_back(objects[i]->getActivationState());
    states.pairs = world.getBroadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
    return states;
}

// A floor and a low step standing on it, and what happens to them step by step.
struct Steps {
    Place floor;
    Place step;
    const char* what;
};

const Place kFloor{0, 40, 100, 40};
const Place kStep{0, -3, 20, 3};

const Steps kSteps[] = {
    {kFloor, kStep, "resting on the floor"},
    {kFloor, kStep, "still resting"},
    {kFloor, kStep, "resting a third step"},
    {kFloor, {1, -3, 20, 3}, "moved right"},
    {kFloor, {1, -3, 20, 3}, "resting there"},
    {kFloor, {1, -2.5f, 20, 3}, "sunk half a pixel into the floor"},
    {kFloor, {1, -2.5f, 20, 3}, "resting sunk"},
    {kFloor, {1, -2.5f, 20, 3, true}, "mirrored"},
    {kFloor, {1, -2.5f, 20, 3, true}, "resting mirrored"},
    {kFloor, {1, -2.5f, 30, 4}, "grown"},
    {{2, 40, 100, 40}, {1, -2.5f, 30, 4}, "the floor moved"},
    {{2, 40, 100, 40}, {1, -2.5f, 30, 4}, "both resting"},
    {kFloor, {0, -100, 20, 3}, "apart"},
    {kFloor, {0, -100, 20, 3}, "resting apart"},
    {kFloor, kStep, "back on the floor"},
    {kFloor, kStep, "resting again"},
};

class RestingPairsTest : public EngineFixture {};

TEST_F(RestingPairsTest, StepsLeaveTheContactsOfTheLibrarysOwnWorld)
{
    auto world = Sqrat::SharedPoolAllocator<World2D>::Make(Engine().Vm());
    PlainWorld plain;
    Box ourFloor(0, *world->World(), kSteps[0].floor);
    Box ourStep(1, *world->World(), kSteps[0].step);
    Box plainFloor(0, plain.World(), kSteps[0].floor);
    Box plainStep(1, plain.World(), kSteps[0].step);
    std::size_t touching = 0;
    for (const Steps& step : kSteps) {
        SCOPED_TRACE(step.what);
        ourFloor.Put(step.floor);
        ourStep.Put(step.step);
        plainFloor.Put(step.floor);
        plainStep.Put(step.step);
        world->Update();
        plain.Step();
        const std::vector<Contact> expected = ContactsOf(*plain.World().getDispatcher());
        ExpectSameContacts(expected, ContactsOf(*world->World()->getDispatcher()));
        touching += expected.empty() ? 0 : 1;
        const ObjectStates plainStates = StatesOf(plain.World());
        const ObjectStates ourStates = StatesOf(*world->World());
        EXPECT_EQ(ourStates.activation, plainStates.activation);
        EXPECT_EQ(ourStates.pairs, plainStates.pairs);
    }
    EXPECT_GE(touching, 10u);  // the table is about boxes that touch
    EXPECT_FALSE(static_cast<Orrery::QueryWorld*>(world->World())->Simulates());
}

// A body falling onto the floor at 3 pixels a step: it must land, be pushed back out and come to
// the same place in both worlds.
class FallingBody {
public:
    explicit FallingBody(btDiscreteDynamicsWorld& world) : world_(world)
    {
        btVector3 inertia(0, 0, 0);
        shape_.calculateLocalInertia(1.0f, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &shape_, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(5, -30, 0));
        body_ = std::make_unique<btRigidBody>(info);
        body_->setLinearVelocity(btVector3(0, 180, 0));
        world_.addRigidBody(body_.get());
    }

    ~FallingBody() { world_.removeRigidBody(body_.get()); }

    FallingBody(const FallingBody&) = delete;
    FallingBody& operator=(const FallingBody&) = delete;

    const btRigidBody& Body() const { return *body_; }

private:
    btDiscreteDynamicsWorld& world_;
    btBoxShape shape_{btVector3(4, 4, 4)};
    std::unique_ptr<btRigidBody> body_;
};

TEST_F(RestingPairsTest, AWorldGivenARigidBodyStepsItAsTheLibrarysWorld)
{
    auto world = Sqrat::SharedPoolAllocator<World2D>::Make(Engine().Vm());
    PlainWorld plain;
    Box ourFloor(0, *world->World(), kFloor);
    Box plainFloor(0, plain.World(), kFloor);
    FallingBody ours(*world->World());
    FallingBody theirs(plain.World());
    EXPECT_TRUE(static_cast<Orrery::QueryWorld*>(world->World())->Simulates());
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        world->Update();
        plain.Step();
        ASSERT_EQ(ours.Body().getWorldTransform().getOrigin(), theirs.Body().getWorldTransform().getOrigin());
        ASSERT_EQ(ours.Body().getLinearVelocity(), theirs.Body().getLinearVelocity());
        ASSERT_EQ(ours.Body().getActivationState(), theirs.Body().getActivationState());
    }
    // It met the floor (whose top is at y 0) and was held there, not let through.
    EXPECT_LT(ours.Body().getWorldTransform().getOrigin().y(), 0.5f);
    EXPECT_GT(ours.Body().getWorldTransform().getOrigin().y(), -30.0f);
}

TEST_F(RestingPairsTest, APairAtRestIsNotSearchedAgainUntilABoxMoves)
{
    auto world = Sqrat::SharedPoolAllocator<World2D>::Make(Engine().Vm());
    Box floor(0, *world->World(), kFloor);
    Box step(1, *world->World(), kStep);
    world->Update();
    btDispatcher& dispatcher = *world->World()->getDispatcher();
    ASSERT_EQ(dispatcher.getNumManifolds(), 1);
    ASSERT_GT(dispatcher.getManifoldByIndexInternal(0)->getNumContacts(), 0);
    // Contacts taken away behind the world's back stay away while nothing moves: no search ran.
    dispatcher.getManifoldByIndexInternal(0)->clearManifold();
    world->Update();
    world->Update();
    EXPECT_EQ(dispatcher.getManifoldByIndexInternal(0)->getNumContacts(), 0);
    step.Put({0, -2.5f, 20, 3});
    world->Update();
    EXPECT_GT(dispatcher.getManifoldByIndexInternal(0)->getNumContacts(), 0);
}

}  // namespace
}  // namespace EngineTests
