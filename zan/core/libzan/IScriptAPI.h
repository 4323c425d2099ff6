#pragma once

#include <memory>

struct SQVM;
typedef struct SQVM* HSQUIRRELVM;

namespace Sqrat {
class Table;
}

namespace Zan {

class ZanHolder;

// The layout library's script interface as the application drives it: filled into the
// "libzan" table at start-up, updated once per tick, drawn once per frame, cleared and
// finalised at shutdown. Game thread only.
class IScriptAPI {
public:
    // Once per tick inside the tick's shared lock, after the system update; always 0.
    virtual int Update() = 0;
    // Once per frame under the render mutex, before the scene is begun; always 0.
    virtual int PreDraw() = 0;
    // Once per frame after the scene draw, at the letterbox offset; always 0.
    virtual int Draw(float x, float y) = 0;
    // Queues a loaded document; it becomes active at the root host's next Update.
    virtual int AddZan(std::shared_ptr<ZanHolder> holder) = 0;
    // Named integers for plugins and other holders of the interface; E_FAIL for bad arguments
    // or (Get) an unknown name, which leaves *value as it was.
    virtual int GetIntValue(const char* name, int* value) = 0;
    virtual int SetIntValue(const char* name, int value) = 0;
    virtual ~IScriptAPI() = default;
    // Initialize with the table under name in the root table (made when it is not a table).
    virtual bool InitializeByName(HSQUIRRELVM v, const char* name) = 0;
    // Binds the layout library's script functions into table (the "libzan" table at start-up).
    virtual bool Initialize(Sqrat::Table table) = 0;
    // After the system has been released, before the main machine is closed.
    virtual void Clear() = 0;
    // After the main machine has been closed.
    virtual void Finalize() = 0;
};

// The global layout script interface object (the root host), with static lifetime.
IScriptAPI& RootScriptAPI();

}  // namespace Zan
