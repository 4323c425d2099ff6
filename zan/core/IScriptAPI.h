#pragma once

namespace Sqrat {
class Table;
}

namespace Zan {

// The layout library's script interface as the application drives it: filled into the
// "libzan" table at start-up, updated once per tick, drawn once per frame, cleared and
// finalised at shutdown.
class IScriptAPI {
public:
    // Binds the layout library's script functions into table, a new empty table stored in the
    // main machine's root table under "libzan". The caller does not test the result.
    virtual bool Initialize(Sqrat::Table& table) = 0;
    // Game thread, once per tick inside the tick's shared lock, after the system update.
    virtual void Update() = 0;
    // Game thread, once per frame under the render mutex, before the scene is begun.
    virtual void PreDraw() = 0;
    // Game thread, once per frame after the scene draw, at the letterbox offset.
    virtual void Draw(float x, float y) = 0;
    // After the system has been released, before the main machine is closed.
    virtual void Clear() = 0;
    // After the main machine has been closed.
    virtual void Finalize() = 0;

protected:
    ~IScriptAPI() = default;
};

// The global layout script interface object: one instance with static lifetime.
extern IScriptAPI& ScriptAPI;

}  // namespace Zan
