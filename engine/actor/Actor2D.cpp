/*
 * Runs an actor's script callbacks, builds the world matrix it sends to its animation controller
 * and keeps the controller's hooks pointing back at it. Script functions are stored as a closure
 * with an optional environment and run through Call, which holds a strong reference to the actor
 * and reports script exceptions instead of letting them escape. The controller receives
 * weak-pointer hooks for end of take, end of motion and collision change, plus a render-slot
 * connection; ClearControllerHooks undoes all of them so that a controller outliving the actor
 * cannot reach it. The collision hook is installed only once Initialize has run.
 */
#include "engine/actor/Actor2D.h"

#include <cmath>
#include <cstring>

#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Function.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/Camera2D.h"
#include "engine/render/CommandSlot.h"
#include "host/d3d9/D3DXMath.h"

namespace Orrery {

// scriptHandle starts as a null object; it serves as the environment of every function stored
// without one.
Actor2D::Actor2D(HSQUIRRELVM v)
{
    sq_resetobject(&scriptHandle);
    AttachSystem(v);
}

Actor2D::~Actor2D()
{
    // Collision is removed while the world is still held; the world reference is dropped only
    // afterwards.
    RemoveCollision();
    updateFunction.Release();
    endTakeFunction.Release();
    endMotionFunction.Release();
    contactTestFunction.Release();
    world.reset();
    // A controller a script keeps through `anime` must not reach this actor any more.
    if (controller) {
        ClearControllerHooks();
        controller.reset();
    }
    onScreenCallback = nullptr;
    onScreenFunction.Release();
}

bool Actor2D::Call(const ActorFunction& function, const char* what, bool wantResult)
{
    // No function or a dead VM gives false without a call; with wantResult the closure's bool is
    // returned, otherwise true once it ran, and a thrown exception is reported and gives false.
    if (function.IsNull() || !function.closure.IsMachineAlive())
        return false;
    // The callback may drop the last reference to this actor.
    const std::shared_ptr<Actor2D> keep = shared_from_this();
    const HSQOBJECT env = function.env.IsNull() ? scriptHandle : function.env.GetObject();
    try {
        const Sqrat::Function call(function.closure.GetVM(), env, function.closure.GetObject());
        if (wantResult)
            return call.Evaluate<bool>();
        call.Execute();
        return true;
    } catch (const std::exception& error) {
        ReportScriptError(what, error);
        return false;
    }
}

void Actor2D::Update()
{
    const std::shared_ptr<Actor2D> keep = shared_from_this();
    if (!updateFunction.IsNull()) {
        // A false result skips the controller update here and the move in OnScreenTest; with no
        // update function set, updateResult keeps its previous value.
        updateResult = Call(updateFunction, "Actor2D update function", true);
        if (!updateResult)
            return;
    }
    if (controller)
        controller->Update();
}

void Actor2D::Initialize(float newX, float newY, float newDirection, const Sqrat::Object& initFunction,
                         const Sqrat::Object& initArgument)
{
    // The bounds start collapsed onto the starting point.
    x = left = right = newX;
    y = top = bottom = newY;
    direction = newDirection;
    // A non-closure init function is ignored, and a failing one is reported while initialisation
    // still completes.
    if (initFunction.GetType() == OT_CLOSURE) {
        try {
            const Sqrat::Function call(initFunction.GetVM(), scriptHandle, initFunction.GetObject());
            call.Execute(initArgument);
        } catch (const std::exception& error) {
            ReportScriptError("Actor2D init function", error);
        }
    }
    // Set before the hook is installed: SetController installs the collision hook only for an
    // initialised actor, so a controller set earlier gets it here.
    initialized_ = true;
    InstallCollisionHook();
    UpdateCollision();
    UpdateTransform();
}

void Actor2D::InstallCollisionHook()
{
    if (!controller)
        return;
    // The controller may outlive the actor; once the actor is gone the lock fails and the hook
    // does nothing.
    controller->collisionChangedHook = [weak = weak_from_this()] {
        if (const std::shared_ptr<Actor2D> actor = weak.lock())
            actor->UpdateCollision();
    };
}

void Actor2D::UpdateTransform()
{
    if (!controller)
        return;
    // Most moves change the translation only: the product of pivot, scaling and rotation is
    // kept while the values it is made of stay the same bit for bit.
    const TransformSource source = {ox, oy, sx, sy, direction, rx, ry, rz};
    // The comparison is bitwise, so 0.0 and -0.0 count as a change while a NaN that stays the same
    // keeps the cache.
    if (!transformBaseValid_ || std::memcmp(source.data(), transformSource_.data(), sizeof(TransformSource)) != 0) {
        D3DXMATRIX pivot;
        D3DXMATRIX scaling;
        D3DXMATRIX rotation;
        D3DXMatrixTranslation(&pivot, -ox, -oy, 0.0f);
        // A direction of -1 mirrors x and reverses the roll.
        D3DXMatrixScaling(&scaling, sx * direction, sy, 1.0f);
        D3DXMatrixRotationYawPitchRoll(&rotation, ry, rx, rz * direction);
        // D3DX row-vector order: move the pivot to the origin, then scale, then rotate.
        const D3DXMATRIX base = pivot * scaling * rotation;
        std::memcpy(transformBase_.data(), &base.m[0][0], sizeof(transformBase_));
        transformSource_ = source;
        transformBaseValid_ = true;
    }
    D3DXMATRIX world;
    std::memcpy(&world.m[0][0], transformBase_.data(), sizeof(transformBase_));
    // Adding x + ox puts the pivot at (x + ox, y + oy); z is assigned, not added.
    world.m[3][0] += x + ox;
    world.m[3][1] += y + oy;
    world.m[3][2] = z;
    controller->SetWorldTransform(&world);
}

float Actor2D::GetPointX(std::int32_t i)
{
    if (!controller)
        return x + ox;
    // The controller's point is taken relative to the pivot, scaled and mirrored, then turned by
    // rz; with ox = 10, point x 14, sx = 2 and direction -1, u = -8 and the result is x + 2.
    const float u = (static_cast<float>(controller->GetPointX(i)) - ox) * sx * direction;
    if (rz == 0.0f)
        return x + ox + u;
    const float v = (static_cast<float>(controller->GetPointY(i)) - oy) * sy;
    // The sine takes rz * direction while the cosine takes rz alone, since mirroring flips only
    // the sine's sign.
    return x + ox + std::cos(rz) * u - std::sin(rz * direction) * v;
}

float Actor2D::GetPointY(std::int32_t i)
{
    if (!controller)
        return y + oy;
    const float v = (static_cast<float>(controller->GetPointY(i)) - oy) * sy;
    if (rz == 0.0f)
        return y + oy + v;
    const float u = (static_cast<float>(controller->GetPointX(i)) - ox) * sx * direction;
    return y + oy + std::sin(rz * direction) * u + std::cos(rz) * v;
}

void Actor2D::Draw()
{
    if (!controller)
        return;
    controller->PrepareDraw();
    // PrepareDraw runs even for inactive or hidden actors; only Draw depends on both flags.
    if (isActive && isVisible)
        controller->Draw();
}

void Actor2D::OnScreenTest(Camera2D* camera)
{
    if (!camera)
        return;
    const float margin = onScreenMargin_;
    // An actor lying outside the camera rectangle by more than the margin on any side returns with
    // nothing changed; this test never sets isActive to false.
    if (left > camera->right + margin || camera->left - margin > right || top > camera->bottom + margin ||
        camera->top - margin > bottom)
        return;
    const std::shared_ptr<Actor2D> keep = shared_from_this();
    // Once seen, the actor becomes active and runs its callback, its update and, if the update
    // succeeded, a move by (vx, vy) with the hit flags cleared.
    isActive = true;
    Call(onScreenFunction, "Actor2D on-screen function", false);
    Update();
    if (updateResult) {
        hitLeft = hitTop = hitRight = hitBottom = 0;
        Move(camera, vx, vy);
    }
}

void Actor2D::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    if (!controller)
        return;
    // The old connection is cut first, so an actor has at most one draw routine; a null slot only
    // disconnects.
    controller->renderConnection.disconnect();
    // The destructor cuts the connection, so the routine never outlives the actor.
    if (slot)
        controller->renderConnection = slot->Connect(order, [this] { Draw(); });
}

void Actor2D::Warp(float newX, float newY)
{
    x = newX;
    y = newY;
    // Collision is refreshed before the transform is rebuilt.
    UpdateCollision();
    UpdateTransform();
}

void Actor2D::Warp(float newX, float newY, float newZ)
{
    z = newZ;
    Warp(newX, newY);
}

void Actor2D::SetPriority(std::int32_t newPriority)
{
    priority = newPriority;
    if (actorGroup)
        actorGroup->MoveToEnd(*this);
    UpdateTransform();
}

void Actor2D::Release()
{
    // The actor stays in its group until the next refresh, but its collision is removed at once.
    dead = true;
    isActive = false;
    if (actorGroup)
        actorGroup->MarkDirty();
    RemoveCollision();
}

void Actor2D::ReleaseFunctions()
{
    updateFunction.Release();
    endTakeFunction.Release();
    endMotionFunction.Release();
    contactTestFunction.Release();
    onScreenCallback = nullptr;
    onScreenFunction.Release();
    // With every function now null, this clears the controller's end hooks.
    InstallEndHooks();
}

void Actor2D::SetFunction(ActorFunction& function, const Sqrat::Object& closure, const Sqrat::Object& env)
{
    // Passing a non-closure such as null unsets the function.
    if (closure.GetType() != OT_CLOSURE) {
        function.Release();
        return;
    }
    function.closure = closure;
    function.env = env;
}

void Actor2D::SetUpdateFunction(const Sqrat::Object& closure, const Sqrat::Object& env)
{
    SetFunction(updateFunction, closure, env);
}

void Actor2D::SetEndTakeCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env)
{
    SetFunction(endTakeFunction, closure, env);
    // Reinstalled so the controller's hook exists exactly when the function does.
    InstallEndHooks();
}

void Actor2D::SetEndMotionCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env)
{
    SetFunction(endMotionFunction, closure, env);
    InstallEndHooks();
}

void Actor2D::SetContactTestCallbackFunction(const Sqrat::Object& closure, const Sqrat::Object& env)
{
    SetFunction(contactTestFunction, closure, env);
}

void Actor2D::SetOnScreenCallbackFunction(const Sqrat::Object& closure, float margin, const Sqrat::Object& env)
{
    SetFunction(onScreenFunction, closure, env);
    onScreenMargin_ = margin;
    if (onScreenFunction.IsNull())
        onScreenCallback = nullptr;
    else
        onScreenCallback = [this](Camera2D* camera) { OnScreenTest(camera); };
}

void Actor2D::CallContactTestFunction()
{
    Call(contactTestFunction, "Actor2D contact test function", false);
}

void Actor2D::InstallEndHooks()
{
    if (!controller)
        return;
    if (endTakeFunction.IsNull())
        controller->endTakeHook = nullptr;
    else
        controller->endTakeHook = [weak = weak_from_this()] {
            if (const std::shared_ptr<Actor2D> actor = weak.lock())
                actor->Call(actor->endTakeFunction, "Actor2D end-take function", false);
        };
    if (endMotionFunction.IsNull())
        controller->endMotionHook = nullptr;
    else
        controller->endMotionHook = [weak = weak_from_this()] {
            if (const std::shared_ptr<Actor2D> actor = weak.lock())
                actor->Call(actor->endMotionFunction, "Actor2D end-motion function", false);
        };
}

void Actor2D::ClearControllerHooks()
{
    controller->renderConnection.disconnect();
    controller->endTakeHook = nullptr;
    controller->endMotionHook = nullptr;
    controller->collisionChangedHook = nullptr;
    // Another actor that has taken over the controller or an entry keeps its ownership.
    if (controller->owner == this)
        controller->owner = nullptr;
    for (AnimationControllerBase::Entries* entries :
         {&controller->bodyEntries, &controller->firstEntries, &controller->secondEntries})
        for (const std::shared_ptr<ActorCollisionData>& entry : *entries)
            if (entry->owner == this)
                entry->owner = nullptr;
}

void Actor2D::SetController(const std::shared_ptr<AnimationControllerBase>& newController)
{
    // The old controller loses this actor's collision and hooks before it is replaced.
    if (controller) {
        RemoveCollision();
        ClearControllerHooks();
    }
    controller = newController;
    if (!controller)
        return;
    InstallEndHooks();
    // Before Initialize the collision hook is left for Initialize to install.
    if (initialized_)
        InstallCollisionHook();
}

}  // namespace Orrery
