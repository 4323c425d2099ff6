#include "app/script/functions/SystemFunctions.h"

#include "app/script/ScriptHost.h"

#include <string>

namespace Orrery {

void RegisterSystemFunctions(Sqrat::Table& table)
{
    table.Func("CompileFile", [](HSQUIRRELVM v, const std::string& path, Sqrat::Object environment) {
        return CompileFile(v, path.c_str(), environment);
    });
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
