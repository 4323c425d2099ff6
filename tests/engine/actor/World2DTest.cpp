// The collision world: rays against boxes a controller registers, masks, and the life of the
// Bullet objects through Release and Init.

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "core/script/bind/Sqrat.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "host/d3d9/D3DXMath.h"
#include "tests/engine/EngineFixture.h"

namespace EngineTests {
namespace {

using Orrery::World2D;

// Boxes are added straight to the Bullet world with a mask of -1, so they accept every filter and
// only the ray's mask decides a hit.
class World2DTest : public EngineFixture {
protected:
    // A box from x 40 to 60, y -10 to 10, as an actor's second-list entry with group word group.
    std::shared_ptr<Orrery::ActorCollisionData> AddBox(World2D& world, std::int32_t group)
    {
        // The entry keeps a pointer to transform_, so the fixture must outlive it. Because
        // transform_ is the identity, the box's world placement is its local origin of x 50 scaled
        // by 10.
        auto entry = std::make_shared<Orrery::ActorCollisionData>(0, nullptr, &transform_);
        entry->local.setOrigin(btVector3(50, 0, 0));
        entry->shape->setLocalScaling(btVector3(10, 10, 1));
        // The world transform is composed before the object is added, so Bullet's bounds see the
        // box at x 50 rather than at the origin.
        entry->UpdateWorldTransform();
        // Bullet's filter group is a 16-bit value, so group is narrowed here.
        world.World()->addCollisionObject(&entry->object, static_cast<std::int16_t>(group), -1);
        return entry;
    }

    btTransform transform_ = btTransform::getIdentity();
};

TEST_F(World2DTest, RaysHitRegisteredBoxesOfAMatchingGroup)
{
    auto world = Sqrat::SharedPoolAllocator<World2D>::Make(Engine().Vm());
    const D3DXVECTOR3 from{0, 0, 0};
    const D3DXVECTOR3 to{100, 0, 0};
    EXPECT_FALSE(world->RayTest(nullptr, from, to, -1));  // a new world answers at once
    auto box = AddBox(*world, 0x0004);
    struct Case {
        std::int32_t mask;
        bool hit;
    };
    // A hit needs a bit shared with group 0x0004: 0x0006 hits and 0x0003 misses. 0x10004 hits
    // while 0x10000 misses, so bits above the low 16 never match.
    for (const Case& c : {Case{0x0004, true}, Case{0x0006, true}, Case{-1, true}, Case{0, false}, Case{0x0003, false},
                          Case{0x10004, true}, Case{0x10000, false}}) {
        SCOPED_TRACE(c.mask);
        // The -1 seed shows that a miss leaves the result untouched.
        D3DXVECTOR3 result{-1, -1, -1};
        EXPECT_EQ(world->RayTest(&result, from, to, c.mask), c.hit);
        if (c.hit) {
            // The ray starts at x 0 and meets the box's near face at x 40.
            EXPECT_NEAR(result.x, 40.0f, 0.01f);
            EXPECT_EQ(result.y, 0.0f);
            EXPECT_EQ(result.z, 0.0f);
        } else {
            EXPECT_EQ(result.x, -1.0f);
        }
    }
    // Neither Update nor Clear removes a box added directly, so mask 4 still hits afterwards.
    world->Update();
    world->Clear();
    EXPECT_TRUE(world->RayTest(nullptr, from, to, 4));
    // The box is removed before its entry is destroyed, because the world holds the address of
    // entry->object.
    world->World()->removeCollisionObject(&box->object);
}

TEST_F(World2DTest, ReleaseAndInitStartOverWithoutTheOldObjects)
{
    auto world = Sqrat::SharedPoolAllocator<World2D>::Make(Engine().Vm());
    auto box = AddBox(*world, 1);
    // Generation changes on Release, which lets holders of the old value see that the Bullet
    // objects are gone.
    const std::uint32_t first = world->Generation();
    world->Release();
    EXPECT_EQ(world->World(), nullptr);
    EXPECT_NE(world->Generation(), first);
    // With no Bullet world, RayTest returns false, and Update and a second Release are accepted.
    EXPECT_FALSE(world->RayTest(nullptr, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 0}, -1));
    world->Update();
    world->Release();
    world->Init();
    ASSERT_NE(world->World(), nullptr);
    EXPECT_FALSE(world->RayTest(nullptr, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 0}, -1));
    // A second Init releases the first objects (the box leaves with them).
    box = AddBox(*world, 1);
    const std::uint32_t before = world->Generation();
    // Init on a live world releases the old objects first, so the fresh world counts zero objects.
    world->Init();
    EXPECT_NE(world->Generation(), before);
    EXPECT_EQ(world->World()->getNumCollisionObjects(), 0);
    EXPECT_FALSE(world->RayTest(nullptr, D3DXVECTOR3{0, 0, 0}, D3DXVECTOR3{100, 0, 0}, -1));
}

TEST_F(World2DTest, ScriptsCastRaysAndCallTheMapFunctions)
{
    // A ray of zero length misses and leaves r untouched. A null map and an empty table are
    // accepted by the map functions.
    Run("w <- orrery.World2D(); r <- orrery.Vector3(); r.x = 7;"
        "hit <- w.RayTest(r, orrery.Vector3(), orrery.Vector3(), -1);"
        "w.CreateCollisionByMap(null, 3); w.RemoveCollisionByMap({}); w.Clear(); w.Update(); w.Release(); w.Init();");
    EXPECT_FALSE(Engine().Evaluate("hit").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("r.x").Cast<float>(), 7.0f);
    // The C++ instance behind the script's w is fetched by pushing it, and the pop keeps the VM
    // stack balanced.
    Sqrat::Object value = Engine().Evaluate("w");
    value.Push(Engine().Vm());
    auto world = Sqrat::GetSharedInstance<World2D>(Engine().Vm(), -1);
    sq_poptop(Engine().Vm());
    ASSERT_NE(world, nullptr);
    auto box = AddBox(*world, 2);
    // Mask 2 matches the box's group 2 and mask 1 does not. A null result is allowed.
    Run("to <- orrery.Vector3(); to.x = 100; hit = w.RayTest(r, orrery.Vector3(), to, 2);"
        "miss <- w.RayTest(null, orrery.Vector3(), to, 1);");
    EXPECT_TRUE(Engine().Evaluate("hit").Cast<bool>());
    EXPECT_FALSE(Engine().Evaluate("miss").Cast<bool>());
    EXPECT_NEAR(Engine().Evaluate("r.x").Cast<float>(), 40.0f, 0.01f);
    // A vector argument left out, or passed as null, raises a script error, and Update takes no
    // arguments.
    EXPECT_NE(Engine().Run("w.RayTest(r, to, 1);").find("wrong number of parameters"), std::string::npos);
    EXPECT_NE(Engine().Run("w.RayTest(r, null, to, 1);"), "");
    EXPECT_NE(Engine().Run("w.Update(1);").find("wrong number of parameters"), std::string::npos);
    world->World()->removeCollisionObject(&box->object);
}

}  // namespace
}  // namespace EngineTests
