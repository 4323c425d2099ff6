#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <squirrel.h>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/system/Object.h"
#include "core/system/ScriptCallback.h"
#include "core/system/ScriptFunctionCallback.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class Actor2D;
class Camera2D;
class World2D;

// The actors updated together (see Actor.h): kept in priority order, updated and moved by one
// of two schedules, released ones dropped at the next refresh; contacts between members are
// found once (CacheContactTest) and handed out by filter masks (ContactTest). Game thread only.
class Actor2DGroup : public std::enable_shared_from_this<Actor2DGroup>, public Object {
public:
    // The contacts one actor's first-list boxes found: per other actor, its points (x, y, z on
    // the other actor's box and that box's index).
    class ContactResultActor : public btCollisionWorld::ContactResultCallback {
    public:
        struct Point {
            float x, y, z;
            std::int32_t index;
        };
        // Keyed by the other actor (its sorted index first, so hand-out order follows it).
        using Key = std::pair<std::int32_t, Actor2D*>;
        struct Contacts {
            std::weak_ptr<Actor2D> other;
            std::vector<Point> points;
        };

        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* queried, int, int,
                                 const btCollisionObjectWrapper* touched, int, int) override;

        std::weak_ptr<Actor2D> tester;
        std::map<Key, Contacts> contacts;
    };

    explicit Actor2DGroup(HSQUIRRELVM v);
    ~Actor2DGroup() override;
    Actor2DGroup(const Actor2DGroup&) = delete;
    Actor2DGroup& operator=(const Actor2DGroup&) = delete;

    void Add(const std::shared_ptr<Actor2D>& actor);
    void Update();
    void Refresh();
    void Clear(std::int32_t mask);
    void ClearAll() { Clear(-1); }
    void CacheContactTest();
    void ContactTest(std::int32_t maskA, std::int32_t maskB, const Sqrat::Object& function);
    void SetWorld(const Sqrat::Object& value);
    void SetCamera(const Sqrat::Object& value);
    void SetUpdateType(std::int32_t type);
    void SetUpdateMask(std::int32_t mask) { updateMask = mask; }
    void SetMoveCallbackFunction(const Sqrat::Object& function);

    // For actors: SetPriority moves one to the end of the members; Release marks for refresh.
    void MoveToEnd(Actor2D& actor);
    void MarkDirty() { dirty = true; }

    const std::vector<Actor2D*>& Sorted() const { return sorted; }
    const std::shared_ptr<World2D>& World() const { return world; }
    Camera2D* GetCamera() const { return camera; }

    static void RegisterScript(Sqrat::Table& table);

    std::list<std::shared_ptr<Actor2D>> members;
    std::vector<Actor2D*> sorted;
    std::int32_t updateMask = -1;
    bool dirty = false;
    std::shared_ptr<World2D> world;
    ScriptFunctionCallback moveFunction{*this};
    std::list<std::shared_ptr<ContactResultActor>> contactCache;
    ScriptCallback cameraObject{*this};
    Camera2D* camera = nullptr;
    void (Actor2DGroup::*updateRoutine)() = &Actor2DGroup::UpdateTwoPass;

private:
    void UpdateTwoPass();
    void UpdateSinglePass();
    void RefreshNow();
    void CallMoveFunction();
    // Lets go of a member's script instance and functions.
    void Drop(Actor2D& actor);

    // A schedule is running: Update from a callback is ignored, Refresh and Clear wait for it.
    bool updating_ = false;
    bool refreshAfterUpdate_ = false;
    std::vector<std::int32_t> clearsAfterUpdate_;
};

}  // namespace Orrery
