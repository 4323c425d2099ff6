/*
 * Exposes Actor2DGroup to Squirrel scripts under the name Actor2DGroup, with script methods that
 * match the C++ members and pass their arguments through unchanged.
 */
#include "core/script/bind/Sqrat.h"
#include "engine/actor/Actor2DGroup.h"

namespace Orrery {

void Actor2DGroup::RegisterScript(Sqrat::Table& table)
{
    using C = Actor2DGroup;
    // Script instances of the class are allocated through Sqrat::SharedPoolAllocator, the same
    // allocator the manager uses to make its C++-created objects.
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> group(table.GetVM(), "Actor2DGroup");
    group.Func("Update", [](C& self) { self.Update(); })
        .Func("Refresh", [](C& self) { self.Refresh(); })
        .Func("Clear", [](C& self, std::int32_t mask) { self.Clear(mask); })
        .Func("ClearAll", [](C& self) { self.ClearAll(); })
        .Func("CacheContactTest", [](C& self) { self.CacheContactTest(); })
        .Func("ContactTest", [](C& self, std::int32_t a, std::int32_t b,
                                const Sqrat::Object& function) { self.ContactTest(a, b, function); })
        .Func("SetWorld", [](C& self, const Sqrat::Object& world) { self.SetWorld(world); })
        .Func("SetCamera", [](C& self, const Sqrat::Object& camera) { self.SetCamera(camera); })
        .Func("SetUpdateType", [](C& self, std::int32_t type) { self.SetUpdateType(type); })
        .Func("SetUpdateMask", [](C& self, std::int32_t mask) { self.SetUpdateMask(mask); })
        .Func("SetMoveCallbackFunction", [](C& self, const Sqrat::Object& f) { self.SetMoveCallbackFunction(f); });
    // The class only becomes reachable from scripts once it is bound into the table under this
    // name.
    table.Bind("Actor2DGroup", group);
}

}  // namespace Orrery
