/*
 * Exposes Actor2DManager to Squirrel scripts. Path arguments are converted by PathArgument before
 * reaching the loaders, and a failed conversion makes the call return false without loading. The
 * six actor-creating script methods share one template that differs only in the kind it fixes.
 */
#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/animation/Animation2DProperty.h"
#include "engine/animation/AnimationController2D.h"

namespace Orrery {

namespace {

// The kind is a template argument, so each script name is bound to exactly one Kind value; for
// example, CreateActor2DTrail always creates kind kTrail, which is 2.
template <std::int32_t Kind>
Sqrat::Object CreateKind(Actor2DManager& self, float x, float y, float direction, const Sqrat::Object& initFunction,
                         const Sqrat::Object& initArgument)
{
    return self.CreateActor(Kind, x, y, direction, initFunction, initArgument);
}

}  // namespace

void Actor2DManager::RegisterScript(Sqrat::Table& table)
{
    using C = Actor2DManager;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> manager(table.GetVM(), "Actor2DManager");
    manager.Func("Init", [](C& self, const Sqrat::Object& group) { self.Init(group); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("LoadAnimationData",
              [](C& self, const Sqrat::Object& path, const Sqrat::Object& palette) {
                  const std::optional<std::string> file = PathArgument(path);
                  // Because && short-circuits, loading is attempted only when the path converted
                  // and IsRefusedName did not refuse the palette.
                  return file && !IsRefusedName(palette) && self.LoadAnimationData(*file, palette);
              })
        .Func("CreateAnimationData",
              [](C& self, const Animation2DProperty& property) { return self.CreateAnimationData(property); })
        .Func("LoadMotionData", [](C&, const Sqrat::Object&) { return true; })
        .Func("LoadMesh",
              [](C& self, std::int32_t id, const Sqrat::Object& path) {
                  const std::optional<std::string> file = PathArgument(path);
                  // A path that fails to convert returns false without calling LoadMesh.
                  return file && self.LoadMesh(id, *file);
              })
        .Func("LoadFXBinary",
              [](C& self, std::int32_t id, const Sqrat::Object& path) {
                  const std::optional<std::string> file = PathArgument(path);
                  // As with LoadMesh, an unconvertible path returns false before any load.
                  return file && self.LoadFXBinary(id, *file);
              })
        .Func("CreateActor2D", &CreateKind<k2D>)
        .Func("CreateActor2DTrail", &CreateKind<kTrail>)
        .Func("CreateActor2DStencil", &CreateKind<kStencil>)
        .Func("CreateActor2DTrim", &CreateKind<kTrim>)
        .Func("CreateActor3D", &CreateKind<k3D>)
        .Func("CreateActorFX", &CreateKind<kFX>)
        .Func("CreateAnimationController2D", [](C& self) { return self.CreateAnimationController2D(); })
        .Func("GetGlobalAnimation", [](C& self, std::int32_t slot) { return self.GetGlobalAnimation(slot); });
    // Scripts can reach the class only after it is bound here under its name.
    table.Bind("Actor2DManager", manager);
}

}  // namespace Orrery
