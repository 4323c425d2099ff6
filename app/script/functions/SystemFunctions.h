#pragma once

#include "core/script/bind/Table.h"

#include <squirrel.h>

namespace Orrery {

// Binds the functions of the system table into table, in their fixed order, and NewThread and
// ShowCallStack into the root table of table's machine. Each is stored as a new slot.
void RegisterSystemFunctions(Sqrat::Table& table);

// The groups, in the order RegisterSystemFunctions binds them.
void RegisterDataFunctions(Sqrat::Table& table);       // CSV and table files
void RegisterMachineFunctions(Sqrat::Table& table);    // reference counts, classes, update
void RegisterInputFunctions(Sqrat::Table& table);      // keys and pads
void RegisterUserFunctions(Sqrat::Table& table);       // user name, clipboard, time
void RegisterProfileFunctions(Sqrat::Table& table);    // INI files
void RegisterDirectoryFunctions(Sqrat::Table& table);  // directories and resource folders
void RegisterImeFunctions(Sqrat::Table& table);        // text input

}  // namespace Orrery
