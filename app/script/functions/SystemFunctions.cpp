/*
 * Fills the system table. It binds CompileFile, which answers false for a path that is not
 * accepted and otherwise compiles that file with the given environment. It puts NewThread and
 * ShowCallStack in the root table, then runs each group's registration in turn.
 */
#include "app/script/functions/SystemFunctions.h"

#include "core/script/PathArgument.h"
#include "core/script/ScriptHost.h"

#include <string>

namespace Orrery {

void RegisterSystemFunctions(Sqrat::Table& table)
{
    table.Func("CompileFile", [](HSQUIRRELVM v, const Sqrat::Object& path, Sqrat::Object environment) {
        const std::optional<std::string> file = PathArgument(path);
        return file && CompileFile(v, file->c_str(), environment);
    });
    // The root table of the same machine as table, so these two are global names rather than
    // members of table.
    Sqrat::RootTable root(table.GetVM());
    root.SquirrelFunc("NewThread", &NewThread);
    root.SquirrelFunc("ShowCallStack", &ShowCallStack);
    RegisterDataFunctions(table);
    RegisterMachineFunctions(table);
    RegisterInputFunctions(table);
    RegisterUserFunctions(table);
    RegisterProfileFunctions(table);
    RegisterDirectoryFunctions(table);
    RegisterImeFunctions(table);
}

}  // namespace Orrery
