#pragma once

#include "core/script/bind/Table.h"

namespace Orrery::Renderer {

// Binds the render machine's root functions into its root table: CompileFile and the render
// states of the manager's graphics context (SetAlphaTest, SetAlphaBlend, SetZTest, SetZWrite,
// SetBlend, SetFilter, SetCulling). Without graphics the states change nothing.
void RegisterRenderFunctions(Sqrat::Table& root);

}  // namespace Orrery::Renderer
