#pragma once

#include "core/script/bind/Table.h"

#include <squirrel.h>

namespace Orrery::Renderer {

// Registers CommandSlot (unnamed), RenderTarget and ScreenRenderer on table's machine and
// stores the last two in table. Each machine has its own classes.
void RegisterRendererClasses(Sqrat::Table& table);

// Registers the manager's class (no constructor; the manager stores itself as `renderer`).
void RegisterManagerClass(HSQUIRRELVM v);

}  // namespace Orrery::Renderer
