#include "zan/core/libzan/PluginFunctions.h"

#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ScriptArguments.h"

#include <memory>
#include <mutex>
#include <string>

namespace Zan {
namespace {

SQInteger LoadFailed(HSQUIRRELVM v, const std::string& path)
{
    const std::string text = "Faild to load plugin. [" + path + "]";
    return sq_throwerror(v, text.c_str());
}

// Scripts hold plugins as opaque instances: no methods, no constructor.
void RegisterPluginHolderClass(HSQUIRRELVM v)
{
    Sqrat::Class<ScriptAPI::PluginHolder, Sqrat::NoConstructor<ScriptAPI::PluginHolder>> holder(v, "Zan::PluginHolder");
}

}  // namespace

SQInteger LoadPlugin(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, "Faild to load plugin. Invalid arguments.");
    const std::string path = TextArgument(v, 2);
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return LoadFailed(v, path);

    std::lock_guard<std::mutex> lock(host->PluginLock());
    auto holder = std::make_shared<ScriptAPI::PluginHolder>();
    if (!holder->plugin.Load(v, path.c_str(), host, host->MemoryLoad()))
        return LoadFailed(v, path);
    host->Plugins().push_back(holder);

    Sqrat::Table table(v);
    holder->plugin.SetScriptTable(table);
    RegisterPluginHolderClass(v);
    table.SetValue("instance", holder);
    sq_pushobject(v, table.GetObject());
    return 1;
}

SQInteger ClearPlugin(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return ThrowInvalidVM(v, "ClearPlugin");
    host->RequestPluginClear();
    return 0;
}

}  // namespace Zan
