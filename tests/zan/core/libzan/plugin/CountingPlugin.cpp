// A script plugin for the libzan tests: counts its calls in the host's named integers
// ("plugin.init", "plugin.update", "plugin.release") and its releases in a number of its own
// ("plugin_release_calls"). As plugins that set themselves up through scripts do, init_instance
// and release_instance call the root functions "plugin_init" and "plugin_release" when the
// machine has them. Built without init_instance as the bare plugin, which then counts its
// updates in a number of its own ("bare_updates").

#include "zan/core/libzan/ZanPlugin.h"

#ifndef ZAN_TEST_PLUGIN_BARE
#include <squirrel.h>

namespace {

Zan::IScriptAPI* gHost = nullptr;
HSQUIRRELVM gMachine = nullptr;

// Calls the root function name when there is one; a failure is counted as "plugin.hook_failed".
void RunScriptHook(const char* name);

void Count(const char* name)
{
    if (gHost == nullptr)
        return;
    int value = 0;
    gHost->GetIntValue(name, &value);
    gHost->SetIntValue(name, value + 1);
}

void RunScriptHook(const char* name)
{
    if (gMachine == nullptr)
        return;
    const SQInteger top = sq_gettop(gMachine);
    sq_pushroottable(gMachine);
    sq_pushstring(gMachine, name, -1);
    if (SQ_SUCCEEDED(sq_rawget(gMachine, -2)) && sq_gettype(gMachine, -1) == OT_CLOSURE) {
        sq_pushroottable(gMachine);
        if (SQ_FAILED(sq_call(gMachine, 1, SQFalse, SQFalse))) {
            sq_reseterror(gMachine);
            Count("plugin.hook_failed");
        }
    }
    sq_settop(gMachine, top);
}

}  // namespace
#endif

extern "C" {

#ifdef ZAN_TEST_PLUGIN_BARE
__attribute__((visibility("default"))) int bare_updates = 0;

void update_frame()
{
    ++bare_updates;
}
#else
// Read by the tests after the host has gone.
__attribute__((visibility("default"))) int plugin_release_calls = 0;

int init_instance(HMODULE program, SQVM* v, Zan::FileIOFactory readers, Zan::FileIOFactory writers,
                  Zan::IGraphics*, Zan::IMemoryAllocator* allocator, Zan::IScriptAPI* host)
{
    gHost = host;
    gMachine = v;
    Count("plugin.init");
    // What the library hands over must be usable.
    void* memory = allocator != nullptr ? allocator->Allocate(64) : nullptr;
    memory = allocator != nullptr ? allocator->Reallocate(memory, 128) : nullptr;
    if (allocator != nullptr)
        allocator->Free(memory);
    if (program != nullptr && v != nullptr && memory != nullptr)
        Count("plugin.arguments");
    if (readers && writers)
        Count("plugin.factories");
    RunScriptHook("plugin_init");
    return 1;
}

void update_frame()
{
    Count("plugin.update");
}

void release_instance()
{
    ++plugin_release_calls;
    Count("plugin.release");
    RunScriptHook("plugin_release");
}
#endif
}
