/*
 * Implements the libzan functions LoadPlugin and ClearPlugin against the calling environment's
 * host. LoadPlugin adds the plugin to the host's plugin list and returns a new script table whose
 * "instance" slot holds the plugin's holder. ClearPlugin only raises the host's clear request, and
 * the host's next Update acts on it.
 */
#include "zan/core/libzan/PluginFunctions.h"

#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/ScriptAPI.h"

#include <memory>
#include <mutex>
#include <string>

namespace Zan {
namespace {

Sqrat::Exception LoadFailed(const std::string& path)
{
    return Sqrat::Exception("Faild to load plugin. [" + path + "]");
}

// Scripts hold plugins as opaque instances: no methods, no constructor.
void RegisterPluginHolderClass(HSQUIRRELVM v)
{
    Sqrat::Class<ScriptAPI::PluginHolder, Sqrat::NoConstructor<ScriptAPI::PluginHolder>> holder(v, "Zan::PluginHolder");
}

}  // namespace

Sqrat::Table LoadPlugin(HSQUIRRELVM v, const LoosePath& pathArgument)
{
    const std::string& path = pathArgument.text;
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr || !pathArgument.name)
        throw LoadFailed(path);

    // The lock is held across Load and the push, so no other change to the list falls between
    // loading a plugin and recording it.
    std::lock_guard<std::recursive_mutex> lock(host->PluginLock());
    auto holder = std::make_shared<ScriptAPI::PluginHolder>();
    // A failed load throws before anything is added to the list or to a table.
    if (!holder->plugin.Load(v, path.c_str(), host, host->MemoryLoad()))
        throw LoadFailed(path);
    host->Plugins().push_back(holder);

    Sqrat::Table table(v);
    holder->plugin.SetScriptTable(table);
    // The holder class is registered again on every load, before the holder is stored in the
    // table.
    RegisterPluginHolderClass(v);
    // The table's "instance" slot shares the holder with the host's list. Update drops the holder
    // from the list once the plugin's script table has died.
    table.SetValue("instance", holder);
    return table;
}

void ClearPlugin(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw InvalidVM("ClearPlugin");
    // Nothing is released here; the plugins are dropped during the host's next Update.
    host->RequestPluginClear();
}

}  // namespace Zan
