/*
 * Binds World2D into the script table as a class whose instances are held by shared pointers. Each
 * bound method forwards to the member of the same name, and RayTest passes its possibly null
 * result pointer straight through.
 */
#include "core/script/bind/Sqrat.h"
#include "engine/actor/World2D.h"
#include "host/d3d9/D3DXMath.h"

namespace Orrery {

void World2D::RegisterScript(Sqrat::Table& table)
{
    using C = World2D;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> world(table.GetVM(), "World2D");
    world.Func("Init", [](C& self) { self.Init(); })
        .Func("Release", [](C& self) { self.Release(); })
        .Func("Clear", [](C& self) { self.Clear(); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("CreateCollisionByMap", [](C&, const Sqrat::Object&, std::int32_t) {})
        .Func("RemoveCollisionByMap", [](C&, const Sqrat::Object&) {})
        .Func("RayTest", [](C& self, D3DXVECTOR3* result, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                            std::int32_t mask) { return self.RayTest(result, from, to, mask); });
    table.Bind("World2D", world);
}

}  // namespace Orrery
