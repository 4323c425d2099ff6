#pragma once

namespace Sqrat {
class Table;
}

namespace Orrery {

// Binds the actor and animation classes into table, in their fixed order.
void RegisterActorClasses(Sqrat::Table& table);

}  // namespace Orrery
