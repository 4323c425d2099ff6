#pragma once

#include <squirrel.h>

#include <cstddef>
#include <list>
#include <map>
#include <memory>

#include "core/system/Object.h"

class btAxisSweep3;
class btCollisionDispatcher;
class btCollisionObject;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;
struct D3DXVECTOR3;

namespace Sqrat {
class Table;
}

namespace Orrery {

class NarrowMemo;
class RestingPairs;

// The collision world actors meet in (see Actor.h). Shared by its script value, the groups that
// use it and their actors. Game thread.
class World2D : public std::enable_shared_from_this<World2D>, public Object {
public:
    // The broadphase's handle table has a fixed size, one handle of it its sentinel: an object
    // past it would be written beyond the table.
    static constexpr int kMaxObjects = 16383;

    explicit World2D(HSQUIRRELVM v);
    ~World2D() override;
    World2D(const World2D&) = delete;
    World2D& operator=(const World2D&) = delete;

    // Builds the Bullet objects; a world already built is released first.
    void Init();
    void Release();
    void Clear();
    void Update();
    // Closest hit of the ray against objects whose filter group shares a bit with the low 16
    // bits of mask; result (may be null) gets the hit point. False when nothing is hit or the
    // world is released.
    bool RayTest(D3DXVECTOR3* result, const D3DXVECTOR3& from, const D3DXVECTOR3& to, std::int32_t mask);

    // Empty after Release. The generation changes with every Init and Release, so holders of
    // objects in the world can tell that their registrations are stale.
    btDiscreteDynamicsWorld* World() const { return dynamicsWorld_.get(); }
    // Whether count more objects fit beside those the world holds (false after Release). Every
    // object added goes through this first.
    bool HasRoomFor(std::size_t count) const;
    std::uint32_t Generation() const { return generation_; }
    // Counts the steps: each one recomputes the broadphase bounds of every object in the world.
    std::uint32_t Steps() const { return steps_; }
    // The narrow tests its actors' sweeps have asked lately (their answers depend on nothing
    // but the question, so they outlive Init and Release).
    NarrowMemo& Memo() { return *memo_; }

    // How its actors' moves sweep; every way gives the same results, bit for bit. Games keep the
    // default; the actor benchmarks set the others to weigh the shortcuts against the library.
    enum class Sweeps { Library, Straight, StraightWithMemo };
    Sweeps sweeps = Sweeps::StraightWithMemo;

    static void RegisterScript(Sqrat::Table& table);

private:
    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    // The box pairs' contact algorithm: box pairs at rest are not searched again every step.
    std::unique_ptr<RestingPairs> restingPairs_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btAxisSweep3> broadphase_;
    std::unique_ptr<btGhostPairCallback> ghostPairCallback_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamicsWorld_;
    std::map<int, std::list<btCollisionObject*>> ownObjects_;
    std::unique_ptr<NarrowMemo> memo_;
    std::uint32_t generation_ = 0;
    std::uint32_t steps_ = 0;
};

}  // namespace Orrery
