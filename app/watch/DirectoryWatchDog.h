#pragma once

#include "core/system/Object.h"
#include "core/system/ScriptCallback.h"
#include "core/script/bind/Object.h"
#include "host/watch/DirectoryChangeWatcher.h"

#include <squirrel.h>

#include <memory>
#include <string>

namespace Sqrat {
class Table;
}

namespace Orrery {

// Lets scripts react to changes of files on disk: a thread of its own watches a directory tree
// and hands each change to the game thread, where the matching script callback is called with
// the changed file's name. A file the program saves shows by its own name (Added when new,
// Modifed when saved again), never by the name of the writer's temporary file. Scripts call it
// on the game thread; the watch thread only posts deliveries to the update signal.
class DirectoryWatchDog : public Object, public std::enable_shared_from_this<DirectoryWatchDog> {
public:
    explicit DirectoryWatchDog(HSQUIRRELVM v);
    ~DirectoryWatchDog() override;

    // (Re)starts watching path and its subdirectories; a directory that cannot be watched leaves
    // the watcher idle without any message.
    void Init(const std::string& path);

    // Runs on the game thread for one delivered change.
    void Deliver(ScriptCallback DirectoryWatchDog::*callback, const std::string& name);

    ScriptCallback Added{*this};
    ScriptCallback Removed{*this};
    ScriptCallback OldName{*this};
    ScriptCallback NewName{*this};
    ScriptCallback Modifed{*this};

private:
    void Post(const std::vector<Host::DirectoryChangeWatcher::Change>& batch);

    Host::DirectoryChangeWatcher watcher_;
};

// Binds the script class "DirectoryWatchDog" into table.
void RegisterDirectoryWatchDog(Sqrat::Table& table);

}  // namespace Orrery
