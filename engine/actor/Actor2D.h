#pragma once

#include <boost/container/small_vector.hpp>

#include <squirrel.h>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/system/Object.h"
#include "core/system/ScriptCallback.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/SharedPoolAllocator.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class Actor2DGroup;
class Actor2DManager;
class ActorCollisionData;
class AnimationControllerBase;
class Camera2D;
class World2D;
namespace Renderer {
class CommandSlot;
}

// A script function an actor keeps: the closure, and the environment given with it (none means
// the actor's own instance, which the actor does not count: it would keep itself alive).
struct ActorFunction {
    explicit ActorFunction(const Orrery::Object& owner) : closure(owner), env(owner) {}
    bool IsNull() const { return closure.IsNull(); }
    void Release()
    {
        closure.Release();
        env.Release();
    }

    ScriptCallback closure;
    ScriptCallback env;
};

// The script-visible 2D game object (see Actor.h): a position and velocity, an animation
// controller it advances and draws, bounds and collision filter words, and script callbacks.
// Made only by an Actor2DManager. Game thread only.
class Actor2D : public std::enable_shared_from_this<Actor2D>, public Object {
public:
    explicit Actor2D(HSQUIRRELVM v);
    ~Actor2D() override;
    Actor2D(const Actor2D&) = delete;
    Actor2D& operator=(const Actor2D&) = delete;

    // The update step: the update function (its truth value becomes updateResult), then the
    // controller's Update when it was true.
    void Update();
    void Initialize(float x, float y, float direction, const Sqrat::Object& initFunction,
                    const Sqrat::Object& initArgument);
    void UpdateTransform();
    void Draw();
    void OnScreenTest(Camera2D* camera);
    void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);
    void Warp(float newX, float newY);
    void Warp(float newX, float newY, float newZ);
    void SetPriority(std::int32_t newPriority);
    void Release();
    // Lets go of the script functions. A group calls it when it drops the actor, which is never
    // stepped again: a function that holds the actor's instance would keep both alive for good.
    void ReleaseFunctions();

    // Movement (Actor2DMovement.cpp).
    void Move(Camera2D* camera, float dx, float dy);
    // Asks for what a move reads, a step of the chain at a time (0: the actor, 1: its
    // controller, 2: its box lists, 3: its first body box and first second-list box), each
    // step reading only what an earlier one asked for: a group runs them some actors ahead of
    // the one moving.
    void PrefetchMove(int step) const;
    static constexpr int kPrefetchSteps = 4;
    void SweepTest(float& dx, float& dy);
    void SweepTestCollisionOnGround(float& dx, float& dy);
    void UpdateCollision();
    void RemoveCollision();

    // Key-frame point i in world space.
    float GetPointX(std::int32_t i);
    float GetPointY(std::int32_t i);

    // Callback setters: a script closure becomes the callback, anything else clears it. env
    // null calls it with the actor's instance as `this`.
    void SetUpdateFunction(const Sqrat::Object& closure, const Sqrat::Object& env);
    void SetEndTakeCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env);
    void SetEndMotionCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env);
    void SetContactTestCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env);
    void SetOnScreenCallbackFunction(const Sqrat::Object& closure, float margin, const Sqrat::Object& env);
    bool HasOnScreenCallback() const { return static_cast<bool>(onScreenCallback); }
    bool HasContactTestFunction() const { return !contactTestFunction.IsNull(); }
    void CallContactTestFunction();

    // Makes controller the actor's controller: the old one loses the actor's boxes, hooks and
    // render connection first.
    void SetController(const std::shared_ptr<AnimationControllerBase>& newController);
    // The script instance (null before the manager gives it, and after the group's Clear).
    const HSQOBJECT& ScriptHandle() const { return scriptHandle; }

    static void RegisterScript(Sqrat::Table& table);

    bool dead = false;
    bool isVisible = true;
    bool isActive = true;
    HSQOBJECT scriptHandle;
    ActorFunction updateFunction{*this};
    ActorFunction contactTestFunction{*this};
    ActorFunction endTakeFunction{*this};
    ActorFunction endMotionFunction{*this};
    std::function<void(Camera2D*)> onScreenCallback;
    ActorFunction onScreenFunction{*this};
    std::weak_ptr<Actor2DManager> manager;
    Actor2DGroup* actorGroup = nullptr;
    std::shared_ptr<World2D> world;
    std::shared_ptr<AnimationControllerBase> controller;
    float ox = 0.0f;
    float oy = 0.0f;
    float sx = 1.0f;
    float sy = 1.0f;
    float rx = 0.0f;
    float ry = 0.0f;
    float rz = 0.0f;
    bool updateResult = true;
    std::list<std::shared_ptr<Actor2D>>::iterator groupEntry;
    std::int32_t groupIndex = 0;
    std::int32_t priority = 0;
    std::int32_t group = -1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float direction = 1.0f;
    float groundNormal[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float stepHeight = 0.0f;
    std::int32_t collisionGroup = 0;
    std::int32_t collisionMask = 0;
    std::int32_t callbackGroup = 0;
    std::int32_t callbackMask = 0;
    std::int32_t hitLeft = 0;
    std::int32_t hitTop = 0;
    std::int32_t hitRight = 0;
    std::int32_t hitBottom = 0;
    std::int32_t inContact = 0;
    std::int32_t registeredCount = 0;
    // The trail, stencil and trim controllers' script instance (script member "anime").
    ScriptCallback anime{*this};

private:
    // Calls function with `this` = its environment or the actor's instance; a script error is
    // reported and counts as a false result.
    bool Call(const ActorFunction& function, const char* what, bool wantResult);
    void SetFunction(ActorFunction& function, const Sqrat::Object& closure, const Sqrat::Object& env);
    void InstallEndHooks();
    void InstallCollisionHook();
    void ClearControllerHooks();
    bool RegistrationStillHolds(std::int32_t group16) const;
    // Gives each registered object its bounds in the broadphase unless it kept both world
    // transform and shape scaling since they were last computed.
    void UpdateRegisteredBounds();

    bool initialized_ = false;
    float onScreenMargin_ = 0.0f;

    // The drawn transform without the actor's position, and the fields it was made from
    // (ox, oy, sx, sy, direction, rx, ry, rz).
    using TransformSource = std::array<float, 8>;
    TransformSource transformSource_{};
    std::array<float, 16> transformBase_{};
    bool transformBaseValid_ = false;

    // The objects in the world now, and the world build they went into. Kept in the actor for
    // the usual one or two boxes: every move reads them.
    boost::container::small_vector<std::shared_ptr<ActorCollisionData>, 2> registered_;
    std::weak_ptr<World2D> registeredWorld_;
    std::uint32_t registeredGeneration_ = 0;
    std::int32_t registeredGroup_ = 0;
    // What the broadphase bounds of each registered object were last computed from here: world
    // basis, origin and shape scaling, compared bit for bit; a world step since recomputed them
    // from whatever the objects held then.
    using BoundsSource = std::array<float, 15>;
    static BoundsSource BoundsSourceOf(const ActorCollisionData& entry);
    boost::container::small_vector<BoundsSource, 2> registeredSources_;
    std::uint32_t registeredSteps_ = 0;
};

// Actors are made by a manager: a script constructing "Actor2D" gets a script error.
template <class C>
struct MadeByManagerAllocator : Sqrat::SharedPoolAllocator<C> {
    static std::shared_ptr<C> Make(HSQUIRRELVM) { throw Sqrat::Exception("Actor2D is created by an Actor2DManager"); }
};

}  // namespace Orrery
