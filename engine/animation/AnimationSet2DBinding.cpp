/*
 * Registers two script classes, Animation2DProperty and AnimationSet2D, on the given table. Each
 * AnimationSet2D script function is a lambda that checks the script arguments first and reaches
 * the set's own method only when they pass. Rejected arguments give false or, for LoadBackground,
 * a script exception or a hand-off to RefuseBackgroundLoad.
 */
#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/animation/Animation2DProperty.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/RefusedLoad.h"

namespace Orrery {

void AnimationSet2D::RegisterScript(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();

    // Each pair of names, such as textureName and texture_name, binds the same member, so a script
    // writing either one changes the one field.
    Sqrat::Class<Animation2DProperty> property(v, "Animation2DProperty");
    property.Var("textureName", &Animation2DProperty::textureName)
        .Var("texture_name", &Animation2DProperty::textureName)
        .Var("paletteName", &Animation2DProperty::paletteName)
        .Var("palette_name", &Animation2DProperty::paletteName)
        .Var("id", &Animation2DProperty::id)
        .Var("left", &Animation2DProperty::left)
        .Var("top", &Animation2DProperty::top)
        .Var("width", &Animation2DProperty::width)
        .Var("height", &Animation2DProperty::height)
        .Var("offset_x", &Animation2DProperty::offsetX)
        .Var("offset_y", &Animation2DProperty::offsetY)
        .Var("isLoop", &Animation2DProperty::isLoop)
        .Var("is_loop", &Animation2DProperty::isLoop)
        .Var("enable_src", &Animation2DProperty::enableSource)
        .Var("index", &Animation2DProperty::index)
        .Var("frame", &Animation2DProperty::frame)
        .Var("regex", &Animation2DProperty::regex);
    table.Bind("Animation2DProperty", property);

    // The shared-pointer allocator makes script instances owned by std::shared_ptr, which
    // AnimationSet2D needs because its background load calls shared_from_this.
    Sqrat::Class<AnimationSet2D, Sqrat::SharedPoolAllocator<AnimationSet2D>> set(v, "AnimationSet2D");
    set.Func("Create",
             [](AnimationSet2D& self, const Sqrat::Object& value) {
                 // Anything but a property instance is unusable.
                 HSQUIRRELVM vm = value.GetVM();
                 // The value is pushed so GetInstance can read it at the top of the stack, then
                 // popped so the call leaves the VM's stack as it found it.
                 value.Push(vm);
                 const Animation2DProperty* p = Sqrat::GetInstance<Animation2DProperty>(vm, -1);
                 sq_poptop(vm);
                 // The null check short-circuits, so Create never runs on a value that is no
                 // property instance.
                 return p != nullptr && self.Create(*p);
             })
        .Func("Load",
              [](AnimationSet2D& self, const PathText& path, const Sqrat::Object& palette) {
                  // Returns false without loading when the path gives no name or IsRefusedName
                  // rejects the palette; each check short-circuits the next.
                  return path.name && !IsRefusedName(palette) && self.Load(*path.name, PathArgument(palette));
              })
        .Func("LoadBackground", [](AnimationSet2D& self, const PathText& path, const Sqrat::Object& palette,
                                   const Sqrat::Object& callback) {
            // Null and "" load without a palette; any other value that is no text is a mistake.
            if (!palette.IsNull() && palette.GetType() != OT_STRING) {
                HSQUIRRELVM vm = palette.GetVM();
                palette.Push(vm);
                // The type name is read and popped before the throw, so the stack is balanced when
                // the exception leaves.
                const std::string type = Sqrat::detail::TypeName(vm, -1);
                sq_poptop(vm);
                throw Sqrat::Exception("LoadBackground: the palette must be a file name (a string) or null, not " + type);
            }
            // A missing name or a refused palette goes to RefuseBackgroundLoad instead of starting
            // the set's worker load.
            if (!path.name || IsRefusedName(palette))
                RefuseBackgroundLoad(self, callback);
            else
                self.LoadBackground(*path.name, PathArgument(palette), callback);
        });
    table.Bind("AnimationSet2D", set);
}

}  // namespace Orrery
