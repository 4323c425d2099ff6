/*
 * Watches a directory tree on the watcher's own thread and turns each reported change into a
 * script call on the game thread. Post runs on the watch thread: it maps each change's action to a
 * callback member and connects one tracked one-shot slot per change on the system's update signal.
 * At the next tick Deliver checks that the member holds a closure taking one argument and calls it
 * with the file name. The tracking by weak reference drops slots whose watchdog is gone.
 * RegisterDirectoryWatchDog binds Init and the five callback members for scripts.
 */
#include "app/watch/DirectoryWatchDog.h"

#include "core/script/PathArgument.h"
#include "core/script/bind/Exception.h"
#include "core/system/ISystem.h"
#include "core/script/bind/Sqrat.h"

namespace Orrery {
namespace {

using Action = Host::DirectoryChangeWatcher::Action;

// An action outside the five answers null, and Post skips that change.
ScriptCallback DirectoryWatchDog::*SlotOf(Action action)
{
    switch (action) {
    case Action::Added: return &DirectoryWatchDog::Added;
    case Action::Removed: return &DirectoryWatchDog::Removed;
    case Action::Modified: return &DirectoryWatchDog::Modifed;
    case Action::OldName: return &DirectoryWatchDog::OldName;
    case Action::NewName: return &DirectoryWatchDog::NewName;
    }
    return nullptr;
}

}  // namespace

DirectoryWatchDog::DirectoryWatchDog(HSQUIRRELVM v)
{
    AttachSystem(v);
}

DirectoryWatchDog::~DirectoryWatchDog()
{
    // The watch thread ends before the callbacks and the watcher go away.
    watcher_.Stop();
}

void DirectoryWatchDog::Init(const std::string& path)
{
    // The previous watch ends first, so only one watch thread feeds this object.
    watcher_.Stop();
    // The lambda runs on the watch thread.
    watcher_.Start(path, [this](const std::vector<Host::DirectoryChangeWatcher::Change>& batch) { Post(batch); });
}

void DirectoryWatchDog::Post(const std::vector<Host::DirectoryChangeWatcher::Change>& batch)
{
    // Without a system the batch is dropped.
    if (!system)
        return;
    UpdateSignal* signal = system->GetUpdateSignal();
    if (signal == nullptr)
        return;
    // A delivery that arrives after the watcher is gone is dropped.
    for (const auto& change : batch) {
        const auto slot = SlotOf(change.action);
        if (slot == nullptr)
            continue;
        // The name is copied into the slot, since the batch is gone by the time it runs.
        ConnectTrackedOnce(*signal, weak_from_this(),
                           [slot, name = change.name](DirectoryWatchDog& self) { self.Deliver(slot, name); });
    }
}

void DirectoryWatchDog::Deliver(ScriptCallback DirectoryWatchDog::*callback, const std::string& name)
{
    const Sqrat::Object& closure = this->*callback;
    // An unset callback, or one holding a non-closure, ignores the change.
    if (closure.GetType() != OT_CLOSURE || !system)
        return;
    Sqrat::Table* table = system->GetScriptTable();
    if (table == nullptr)
        return;
    HSQUIRRELVM v = closure.GetVM();
    SQUnsignedInteger parameters = 0;
    SQUnsignedInteger freeVariables = 0;
    sq_pushobject(v, closure.GetObject());
    // The closure is pushed only to read its parameter count and is popped right after.
    const bool known = SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &parameters, &freeVariables));
    sq_pop(v, 1);
    // The count includes `this`.
    if (known && parameters != 2)
        throw Sqrat::Exception("wrong number of parameters");
    Sqrat::Function function(*table, closure);
    function.Execute(name);
}

void RegisterDirectoryWatchDog(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<DirectoryWatchDog, Sqrat::SharedPoolAllocator<DirectoryWatchDog>> watchDog(v, "DirectoryWatchDog");
    // A folder name that is no text watches nothing.
    watchDog.Func("Init",
                  [](DirectoryWatchDog& self, const Sqrat::Object& path) {
                      // An Init argument that PathArgument cannot turn into a path is ignored.
                      if (const std::optional<std::string> folder = PathArgument(path))
                          self.Init(*folder);
                  })
        .Var("Added", &DirectoryWatchDog::Added)
        .Var("Removed", &DirectoryWatchDog::Removed)
        .Var("Modifed", &DirectoryWatchDog::Modifed)
        .Var("OldName", &DirectoryWatchDog::OldName)
        .Var("NewName", &DirectoryWatchDog::NewName);
    table.Bind("DirectoryWatchDog", watchDog);
}

}  // namespace Orrery
