#pragma once

namespace Zan {

// One loaded plugin as the host's list holds it. Stands in until plugins are loaded from
// scripts; the plugin loader replaces it.
class PluginHolder {
public:
    virtual ~PluginHolder() = default;
    virtual bool HasUpdateFrame() const { return false; }
    virtual void UpdateFrame() {}
    virtual void ReleaseInstance() {}
    // False once the plugin's script table has died.
    virtual bool TableAlive() const { return true; }
};

}  // namespace Zan
