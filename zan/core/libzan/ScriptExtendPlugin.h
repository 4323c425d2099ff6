#pragma once

#include "core/script/bind/Object.h"
#include "host/win32/Library.h"
#include "zan/core/libzan/ZanPlugin.h"

#include <squirrel.h>

namespace Zan {

class IScriptAPI;

// One loaded script plugin: its library, its three entry points and a weak reference to the
// table LoadPlugin gave scripts (so the host learns that the table died without reading freed
// script memory). The library is freed with the object, after "release_instance" unless that
// was already called. Game thread only.
class ScriptExtendPlugin {
public:
    ScriptExtendPlugin() = default;
    virtual ~ScriptExtendPlugin();
    ScriptExtendPlugin(const ScriptExtendPlugin&) = delete;
    ScriptExtendPlugin& operator=(const ScriptExtendPlugin&) = delete;

    // Loads path (through the document file access when fromMemory) and calls "init_instance".
    // True also when the library exports none of the three.
    bool Load(HSQUIRRELVM v, const char* path, IScriptAPI* host, bool fromMemory);

    bool IsLoaded() const { return module_ != nullptr; }
    bool HasUpdateFrame() const { return module_ != nullptr && updateFrame_ != nullptr; }
    void UpdateFrame();
    // Calls "release_instance" when loaded and not yet called, then forgets it.
    void ReleaseInstance();

    // The table that stands for the plugin; held weakly.
    void SetScriptTable(const Sqrat::Object& table);
    bool IsScriptTableAlive() const;

private:
    HMODULE module_ = nullptr;
    bool loadedFromMemory_ = false;
    PluginInitInstance initInstance_ = nullptr;
    PluginReleaseInstance releaseInstance_ = nullptr;
    PluginUpdateFrame updateFrame_ = nullptr;
    // A script weak reference to the table (it keeps the table itself alive not at all).
    Sqrat::Object scriptTable_;
};

}  // namespace Zan
