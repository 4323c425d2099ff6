/*
 * Registers AnimationSetFX and AnimationControllerFX as Squirrel classes, made through a pooled
 * shared allocator. For the set it binds foreground and background loading by motion number. For
 * the controller it binds Init along with the names shared by 2D controllers.
 */
#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationControllerFX.h"
#include "engine/animation/AnimationSetFX.h"
#include "engine/animation/Controller2DScriptNames.h"
#include "engine/animation/RefusedLoad.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {

void AnimationSetFX::RegisterScript(Sqrat::Table& table)
{
    using C = AnimationSetFX;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> set(table.GetVM(), "AnimationSetFX");
    // Paths are turned into text whatever their type.
    set.Func("Load",
             [](C& self, std::int32_t motion, const PathText& path) { return path.name && self.Load(motion, *path.name); })
        .Func("LoadBackground", [](C& self, std::int32_t motion, const PathText& path, const Sqrat::Object& callback) {
            if (path.name)
                self.LoadBackground(motion, *path.name, callback);
            else
                RefuseBackgroundLoad(self, callback);
        });
    table.Bind("AnimationSetFX", set);
}

void AnimationControllerFX::RegisterScript(Sqrat::Table& table)
{
    using C = AnimationControllerFX;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> controller(table.GetVM(), "AnimationControllerFX");
    controller.Func("Init", [](C& self, const std::shared_ptr<AnimationSetFX>& set) { self.Init(set); });
    // Adds the script names that the 2D controllers share.
    BindControllerNames(controller);
    table.Bind("AnimationControllerFX", controller);
}

}  // namespace Orrery
