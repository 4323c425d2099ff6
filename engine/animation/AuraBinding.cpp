/*
 * Registers the Aura and Afterimage script classes, each with Init, Update and ConnectRenderSlot
 * functions that forward to the member, plus colour fields as plain variables. Aura also exposes
 * scale and blend. Copy count, spacing and speed are reachable only through Init.
 */
#include "core/script/bind/Sqrat.h"
#include "engine/animation/Afterimage.h"
#include "engine/animation/Aura.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {

void Aura::RegisterScript(Sqrat::Table& table)
{
    using C = Aura;
    // Shared-pointer ownership lets Aura's enable_shared_from_this base work for script instances.
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> aura(table.GetVM(), "Aura");
    // Init forwards the raw script value, so Aura::Init decides what a usable source is.
    aura.Func("Init",
              [](C& self, const Sqrat::Object& source, std::int32_t copies, std::int32_t distance,
                 std::int32_t drift) { self.Init(source, copies, distance, drift); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("ConnectRenderSlot", [](C& self, const std::shared_ptr<Renderer::CommandSlot>& slot,
                                      std::int32_t order) { self.ConnectRenderSlot(slot, order); })
        .Var("red", &C::red)
        .Var("green", &C::green)
        .Var("blue", &C::blue)
        .Var("alpha", &C::alpha)
        .Var("scale", &C::scale)
        .Var("blend", &C::blend);
    table.Bind("Aura", aura);
}

void Afterimage::RegisterScript(Sqrat::Table& table)
{
    using C = Afterimage;
    // Afterimage is bound the same way as Aura, with its own Init arguments.
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> afterimage(table.GetVM(), "Afterimage");
    afterimage
        .Func("Init", [](C& self, const Sqrat::Object& source, std::int32_t records,
                         std::int32_t distance) { self.Init(source, records, distance); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("ConnectRenderSlot", [](C& self, const std::shared_ptr<Renderer::CommandSlot>& slot,
                                      std::int32_t order) { self.ConnectRenderSlot(slot, order); })
        .Var("red", &C::red)
        .Var("green", &C::green)
        .Var("blue", &C::blue)
        .Var("alpha", &C::alpha);
    // Afterimage exposes only the four colour fields as variables.
    table.Bind("Afterimage", afterimage);
}

}  // namespace Orrery
