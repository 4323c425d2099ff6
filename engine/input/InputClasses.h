#pragma once

namespace Sqrat {
class Table;
}

namespace Orrery {

// Binds DeviceMapping, InputState, InputGlobal, InputSingle, InputMulti and InputRecorder into
// table, in this order.
void RegisterInputClasses(Sqrat::Table& table);

}  // namespace Orrery
