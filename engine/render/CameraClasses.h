#pragma once

namespace Sqrat {
class Table;
}

namespace Orrery {

// Binds Camera2D and Camera3D into table.
void RegisterCameraClasses(Sqrat::Table& table);

}  // namespace Orrery
