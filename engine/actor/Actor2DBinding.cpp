/*
 * Registers the script class "Actor2D". Its methods forward to the actor, its properties read or
 * write the actor's animation controller, and its plain variables map straight onto the actor's
 * fields. The create functions pass the request on to the actor's manager. Scripts cannot
 * construct an actor themselves, because MadeByManagerAllocator throws, so they only get actors
 * from a manager. Members that work through the controller return a value-initialized result (0 or
 * false) when the actor has no controller, and drop writes in that case. BindControllerValue lets
 * a running script add named read-only properties, each reading one indexed slot of the
 * controller.
 */
#include "core/script/bind/Sqrat.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {

namespace {

using ActorClass = Sqrat::Class<Actor2D, MadeByManagerAllocator<Actor2D>>;

// Exclusive upper bounds on the index that each Bind* call accepts: take values 0..1, frame flags
// 0..1, frame values 0..23.
constexpr std::int32_t kTakeValueCount = 2;
constexpr std::int32_t kFrameFlagCount = 2;
constexpr std::int32_t kFrameValueCount = 24;

// Adds to the class of the calling machine a read-only property answering read(controller, index).
void BindControllerValue(HSQUIRRELVM v, const std::string& name, std::int32_t index, std::int32_t count,
                         std::int32_t (AnimationControllerBase::*read)(std::int32_t))
{
    // An out-of-range index adds no property and raises no script error, so a mistyped index only
    // shows up later as a missing member.
    if (index < 0 || index >= count)
        return;
    // Reopens the class on machine v and adds the property there. The lambda captures index and
    // read by value, so each bound name keeps its own slot. For example, BindFrameValue("speed",
    // 3) adds a "speed" property that reads GetKeyFrameValue(3).
    ActorClass(v, "Actor2D").Prop(name.c_str(), [index, read](Actor2D& self) -> std::int32_t {
        // With no controller the property reads 0 rather than failing.
        return self.controller ? ((*self.controller).*read)(index) : 0;
    });
}

// Shared by every CreateActor* function. Only the kind number differs between them.
Sqrat::Object CreateFrom(Actor2D& self, std::int32_t kind, float x, float y, float direction,
                         const Sqrat::Object& initFunction, const Sqrat::Object& initArgument)
{
    // The manager may be gone while its actors live on.
    const std::shared_ptr<Actor2DManager> manager = self.manager.lock();
    // If the manager has expired, the script gets a null object instead of an actor.
    if (!manager)
        return Sqrat::Object();
    return manager->CreateActor(kind, x, y, direction, initFunction, initArgument);
}

// Fixes the kind at compile time, so each script function binds as a plain function with one
// argument fewer.
template <std::int32_t Kind>
Sqrat::Object CreateKind(Actor2D& self, float x, float y, float direction, const Sqrat::Object& initFunction,
                         const Sqrat::Object& initArgument)
{
    return CreateFrom(self, Kind, x, y, direction, initFunction, initArgument);
}

// Turns a reader of the controller into a property getter. With no controller it returns the
// reader's result type value-initialized: 0 for numbers, false for bools.
template <class F>
auto WithController(F read)
{
    return [read](Actor2D& self) { return self.controller ? read(*self.controller) : decltype(read(*self.controller))(); };
}

}  // namespace

// Must run before any manager hands actors to scripts, because the class and its allocator are set
// up here.
void Actor2D::RegisterScript(Sqrat::Table& table)
{
    using C = Actor2D;
    using M = Actor2DManager;
    // The allocator makes a script call such as Actor2D() throw instead of creating an actor.
    ActorClass actor(table.GetVM(), "Actor2D");
    // The plain setters pass this null environment, so their callbacks run with the actor's own
    // instance as `this`.
    const Sqrat::Object none;
    actor
        .Func("BindTakeValue",
              [](C&, HSQUIRRELVM v, const std::string& name, std::int32_t index) {
                  // The VM is passed so that the property is added to the class in the machine
                  // that called.
                  BindControllerValue(v, name, index, kTakeValueCount, &AnimationControllerBase::GetTakeValue);
              })
        .Func("BindFrameFlag",
              [](C&, HSQUIRRELVM v, const std::string& name, std::int32_t index) {
                  BindControllerValue(v, name, index, kFrameFlagCount, &AnimationControllerBase::GetKeyFrameFlag);
              })
        .Func("BindFrameValue",
              [](C&, HSQUIRRELVM v, const std::string& name, std::int32_t index) {
                  BindControllerValue(v, name, index, kFrameValueCount, &AnimationControllerBase::GetKeyFrameValue);
              })
        .Func("Release", [](C& self) { self.Release(); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("SetUpdateFunction",
              [none](C& self, const Sqrat::Object& f) { self.SetUpdateFunction(f, none); })
        .Func("SetEndTakeCallbackFunction",
              [none](C& self, const Sqrat::Object& f) { self.SetEndTakeCallbackFunction(f, none); })
        .Func("SetEndMotionCallbackFunction",
              [none](C& self, const Sqrat::Object& f) { self.SetEndMotionCallbackFunction(f, none); })
        .Func("SetContactTestCallbackFunction",
              [none](C& self, const Sqrat::Object& f) { self.SetContactTestCallbackFunction(f, none); })
        .Func("SetOnScreenCallbackFunction",
              [none](C& self, const Sqrat::Object& f, float margin, const Sqrat::Object&) {
                  // The fourth argument exists only to match the Ex signature. It is ignored, and
                  // the callback still gets the actor's instance as `this`.
                  self.SetOnScreenCallbackFunction(f, margin, none);
              })
        .Func("SetUpdateFunctionEx",
              [](C& self, const Sqrat::Object& f, const Sqrat::Object& env) { self.SetUpdateFunction(f, env); })
        .Func("SetEndTakeCallbackFunctionEx",
              [](C& self, const Sqrat::Object& f, const Sqrat::Object& env) { self.SetEndTakeCallbackFunction(f, env); })
        .Func("SetEndMotionCallbackFunctionEx",
              [](C& self, const Sqrat::Object& f, const Sqrat::Object& env) {
                  // The Ex forms pass the script's environment on. A null one behaves like the
                  // plain form.
                  self.SetEndMotionCallbackFunction(f, env);
              })
        .Func("SetContactTestCallbackFunctionEx",
              [](C& self, const Sqrat::Object& f, const Sqrat::Object& env) {
                  self.SetContactTestCallbackFunction(f, env);
              })
        .Func("SetOnScreenCallbackFunctionEx",
              [](C& self, const Sqrat::Object& f, float margin, const Sqrat::Object& env) {
                  self.SetOnScreenCallbackFunction(f, margin, env);
              })
        .Func("CreateActor2D", &CreateKind<M::k2D>)
        .Func("CreateActor2DTrail", &CreateKind<M::kTrail>)
        .Func("CreateActor2DStencil", &CreateKind<M::kStencil>)
        .Func("CreateActor2DTrim", &CreateKind<M::kTrim>)
        .Func("CreateActor3D", &CreateKind<M::k3D>)
        .Func("CreateActorFX", &CreateKind<M::kFX>)
        .Func("ConnectRenderSlot", [](C& self, const std::shared_ptr<Renderer::CommandSlot>& slot,
                                      std::int32_t order) { self.ConnectRenderSlot(slot, order); })
        .Func("SetMotion",
              [](C& self, std::int32_t m, std::int32_t t) { return self.controller && self.controller->SetMotion(m, t); })
        .Func("SetTake", [](C& self, std::int32_t t) { return self.controller && self.controller->SetTake(t); })
        .Overload("Warp", [](C& self, float x, float y) { self.Warp(x, y); })
        .Overload("Warp", [](C& self, float x, float y, float z) { self.Warp(x, y, z); })
        .Func("SetCollisionRotation",
              [](C& self, float x, float y, float z) {
                  // Without a controller the request is dropped silently. The same applies to
                  // scaling below.
                  if (self.controller)
                      self.controller->SetCollisionRotation(x, y, z);
              })
        .Func("SetCollisionScaling",
              [](C& self, float x, float y, float z) {
                  if (self.controller)
                      self.controller->SetCollisionScaling(x, y, z);
              })
        .Func("SetPriority", [](C& self, std::int32_t p) { self.SetPriority(p); })
        .Var("anime", &C::anime);

    // Read-only. Only key-frame points 0 to 2 are exposed, each converted to world space by the
    // actor.
    actor.Prop("point0_x", [](C& self) { return self.GetPointX(0); })
        .Prop("point1_x", [](C& self) { return self.GetPointX(1); })
        .Prop("point2_x", [](C& self) { return self.GetPointX(2); })
        .Prop("point0_y", [](C& self) { return self.GetPointY(0); })
        .Prop("point1_y", [](C& self) { return self.GetPointY(1); })
        .Prop("point2_y", [](C& self) { return self.GetPointY(2); })
        .Prop("motion", WithController([](AnimationControllerBase& c) { return c.motion; }))
        .Prop("keyTake", WithController([](AnimationControllerBase& c) { return c.keyTake; }))
        .Prop("keyFrame", WithController([](AnimationControllerBase& c) { return c.keyFrame; }))
        .Prop("frame", WithController([](AnimationControllerBase& c) { return c.GetFrame(); }),
              [](C& self, std::int32_t f) {
                  // Writes made while there is no controller are lost. They are not stored for a
                  // controller set later.
                  if (self.controller)
                      self.controller->SetFrame(f);
              })
        .Prop("animationSpeed", WithController([](AnimationControllerBase& c) { return c.GetSpeed(); }),
              [](C& self, std::int32_t s) {
                  if (self.controller)
                      self.controller->SetSpeed(s);
              })
        .Prop("alpha", WithController([](AnimationControllerBase& c) { return c.GetAlpha(); }),
              [](C& self, float v) {
                  if (self.controller)
                      self.controller->SetAlpha(v);
              })
        .Prop("red", WithController([](AnimationControllerBase& c) { return c.GetRed(); }),
              [](C& self, float v) {
                  if (self.controller)
                      self.controller->SetRed(v);
              })
        .Prop("green", WithController([](AnimationControllerBase& c) { return c.GetGreen(); }),
              [](C& self, float v) {
                  if (self.controller)
                      self.controller->SetGreen(v);
              })
        .Prop("blue", WithController([](AnimationControllerBase& c) { return c.GetBlue(); }),
              [](C& self, float v) {
                  if (self.controller)
                      self.controller->SetBlue(v);
              })
        .Prop("filter", WithController([](AnimationControllerBase& c) { return c.GetFilter(); }),
              [](C& self, std::int32_t f) {
                  if (self.controller)
                      self.controller->SetFilter(f);
              });

    // These variables read and write the fields directly, with no other call made. For example,
    // setting x moves neither collision nor render state until the actor's own steps read it.
    // "group" and "updateGroup" are two names for the same field.
    actor.Var("ox", &C::ox)
        .Var("oy", &C::oy)
        .Var("sx", &C::sx)
        .Var("sy", &C::sy)
        .Var("rx", &C::rx)
        .Var("ry", &C::ry)
        .Var("rz", &C::rz)
        .Var("x", &C::x)
        .Var("y", &C::y)
        .Var("z", &C::z)
        .Var("direction", &C::direction)
        .Var("vx", &C::vx)
        .Var("vy", &C::vy)
        .Var("left", &C::left)
        .Var("top", &C::top)
        .Var("right", &C::right)
        .Var("bottom", &C::bottom)
        .Var("stepHeight", &C::stepHeight)
        .Var("priority", &C::priority)
        .Var("group", &C::group)
        .Var("updateGroup", &C::group)
        .Var("hitLeft", &C::hitLeft)
        .Var("hitRight", &C::hitRight)
        .Var("hitTop", &C::hitTop)
        .Var("hitBottom", &C::hitBottom)
        .Var("collisionGroup", &C::collisionGroup)
        .Var("collisionMask", &C::collisionMask)
        .Var("callbackGroup", &C::callbackGroup)
        .Var("callbackMask", &C::callbackMask)
        .Var("isActive", &C::isActive)
        .Var("isVisible", &C::isVisible);
    // Only after this bind does the class become visible in table under "Actor2D".
    table.Bind("Actor2D", actor);
}

}  // namespace Orrery
