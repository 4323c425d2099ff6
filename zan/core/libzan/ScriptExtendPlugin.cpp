/*
 * Loads a plugin library through either the in-memory loader or the host loader, finds its three
 * exports with the matching lookup and calls init_instance with the program module, the VM, both
 * file factories, graphics, the allocator and the host. The destructor runs release_instance
 * first, then frees the library with the free function that matches how it was loaded. The script
 * table is kept only as a Squirrel weak reference, which IsScriptTableAlive resolves on the stack.
 */
#include "zan/core/libzan/ScriptExtendPlugin.h"

#include "zan/core/libzan/MemoryAllocator.h"
#include "zan/core/libzan/MemoryLibrary.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan {
namespace {

// Turns a looked-up address into a typed entry point; a missing export stays a null pointer, which
// every caller checks.
template <class Function>
Function EntryPoint(FARPROC address)
{
    return reinterpret_cast<Function>(address);
}

}  // namespace

ScriptExtendPlugin::~ScriptExtendPlugin()
{
    // Runs while the library is still mapped, since the entry point lives inside it.
    ReleaseInstance();
    if (module_ != nullptr) {
        if (loadedFromMemory_)
            MemoryFreeLibrary(module_);
        else
            Host::FreeLibrary(module_);
        module_ = nullptr;
        initInstance_ = nullptr;
        updateFrame_ = nullptr;
    }
}

bool ScriptExtendPlugin::Load(HSQUIRRELVM v, const char* path, IScriptAPI* host, bool fromMemory)
{
    loadedFromMemory_ = fromMemory;
    FARPROC (*lookUp)(HMODULE, const char*) = nullptr;
    if (fromMemory) {
        module_ = MemoryLoadLibrary(path);
        lookUp = &MemoryGetProcAddress;
    } else {
        module_ = Host::LoadLibraryA(path);
        lookUp = &Host::GetProcAddress;
    }
    if (module_ == nullptr)
        return false;
    initInstance_ = EntryPoint<PluginInitInstance>(lookUp(module_, "init_instance"));
    releaseInstance_ = EntryPoint<PluginReleaseInstance>(lookUp(module_, "release_instance"));
    updateFrame_ = EntryPoint<PluginUpdateFrame>(lookUp(module_, "update_frame"));
    if (initInstance_ != nullptr)
        initInstance_(Host::GetModuleHandleA(nullptr), v, FileReaderFactory(), FileWriterFactory(),
                      GraphicsInstance(), &DefaultMemoryAllocator::Instance(), host);
    return true;
}

void ScriptExtendPlugin::UpdateFrame()
{
    if (HasUpdateFrame())
        updateFrame_();
}

void ScriptExtendPlugin::ReleaseInstance()
{
    if (module_ != nullptr && releaseInstance_ != nullptr) {
        // Cleared before the call, so a ReleaseInstance reached during it, or the destructor's
        // later one, finds nothing to call.
        PluginReleaseInstance release = releaseInstance_;
        releaseInstance_ = nullptr;
        release();
    }
}

void ScriptExtendPlugin::SetScriptTable(const Sqrat::Object& table)
{
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_weakref(v, -1);
    scriptTable_ = Sqrat::Object::FromStack(v, -1);
    // Restoring the saved top drops both pushed values and leaves the VM stack as it was found.
    sq_settop(v, top);
}

bool ScriptExtendPlugin::IsScriptTableAlive() const
{
    if (scriptTable_.IsNull() || !scriptTable_.IsMachineAlive())
        return false;
    HSQUIRRELVM v = scriptTable_.GetVM();
    const SQInteger top = sq_gettop(v);
    scriptTable_.Push(v);
    bool alive = false;
    // A collected table resolves to null; a stored value that is not a weak reference counts as
    // dead.
    if (sq_gettype(v, -1) == OT_WEAKREF && SQ_SUCCEEDED(sq_getweakrefval(v, -1)))
        alive = sq_gettype(v, -1) != OT_NULL;
    sq_settop(v, top);
    return alive;
}

}  // namespace Zan
