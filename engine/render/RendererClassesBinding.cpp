/*
 * Binds the renderer's script classes onto a machine: command slots, render targets and screen
 * renderers through RegisterRendererClasses, and the manager through RegisterManagerClass. Slots
 * and the manager get no constructor, so scripts only reach instances the engine hands them, while
 * render targets and screen renderers can be built by scripts through the names stored in the
 * table.
 */
#include "engine/render/RendererClasses.h"

#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/render/CommandSlot.h"
#include "engine/render/Manager.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ScreenRenderer.h"

namespace Orrery::Renderer {

void RegisterRendererClasses(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();

    // Built without a name, this class is stored in no table, so scripts cannot name CommandSlot;
    // they only call these methods on slots the manager gives them.
    Sqrat::Class<CommandSlot, Sqrat::NoConstructor<CommandSlot>> slot(v);
    slot.Func("Execute", &CommandSlot::Execute)
        .Func("Clear", &CommandSlot::Clear)
        .Func("Show", &CommandSlot::Show);

    Sqrat::Class<RenderTarget, Sqrat::SharedPoolAllocator<RenderTarget>> target(v, "RenderTarget");
    target.Func("Create", &RenderTarget::Create)
        .Func("Save", [](RenderTarget&, const std::string&) {})
        .Func("SetRenderTarget", &RenderTarget::SetRenderTarget)
        .Func("ConnectRenderSlot", &RenderTarget::ConnectRenderSlot);
    table.Bind("RenderTarget", target);

    Sqrat::Class<ScreenRenderer> screen(v, "ScreenRenderer");
    screen.Func("SetRenderTarget", &ScreenRenderer::SetRenderTarget)
        .Var("x", &ScreenRenderer::x)
        .Var("y", &ScreenRenderer::y)
        .Var("sx", &ScreenRenderer::sx)
        .Var("sy", &ScreenRenderer::sy)
        .Var("ox", &ScreenRenderer::ox)
        .Var("oy", &ScreenRenderer::oy)
        .Var("alpha", &ScreenRenderer::alpha)
        .Var("red", &ScreenRenderer::red)
        .Var("green", &ScreenRenderer::green)
        .Var("blue", &ScreenRenderer::blue);
    table.Bind("ScreenRenderer", screen);
}

void RegisterManagerClass(HSQUIRRELVM v)
{
    Sqrat::Class<Manager, Sqrat::NoConstructor<Manager>> manager(v);
    manager.Func("CompileFile",
                 [](Manager& self, const Sqrat::Object& path) {
                     // PathArgument gives nothing for a value it cannot take as a path, and the
                     // short-circuit then returns false without compiling anything.
                     const std::optional<std::string> file = PathArgument(path);
                     return file && self.CompileFile(*file);
                 })
        .Func("CreateCommandSlot", &Manager::CreateCommandSlot)
        .Func("SetRenderFunction", &Manager::SetRenderFunction)
        .Prop("slot", [](Manager& self) { return static_cast<const Sqrat::Object&>(self.SlotTable()); });
}

}  // namespace Orrery::Renderer
