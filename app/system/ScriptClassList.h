#pragma once

#include <span>

namespace Sqrat {
class Table;
}

namespace Orrery {

// One step of the system's class registration: what it binds, and the function that binds it
// into the system table.
struct ScriptClassRegistration {
    const char* name;
    void (*registerClasses)(Sqrat::Table& table);
};

// The steps in the order the system runs them. A subsystem that is not built yet keeps its place
// with a null function; building it means filling in its line here and nowhere else.
std::span<const ScriptClassRegistration> ScriptClassRegistrations();

}  // namespace Orrery
