#pragma once

// The libzan script table and its host. The root host (RootScriptAPI) fills the "libzan" table
// at start-up; CreateEnv makes child hosts, each with a table of its own whose marker userdata
// owns the child. Script functions find their host through the calling environment's marker,
// else through the machine's service list. Documents live in the root host's lists.
//
// Threads: the game thread only (ticks, frames and the scripts they run). The three locks are
// mutexes that no other thread takes; the script function Update refuses re-entry instead of
// deadlocking on the update lock. The plugin lock is recursive: a plugin's init_instance and
// release_instance may run scripts that load or clear plugins while it is held.

#include "core/script/ServiceList.h"
#include "core/script/bind/Table.h"
#include "host/win32/FindFile.h"
#include "zan/core/libzan/IScriptAPI.h"
#include "zan/core/libzan/ScriptExtendPlugin.h"

#include <squirrel.h>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zan {

class ZanHolder;

class ScriptAPI : public IScriptAPI {
public:
    ScriptAPI();
    ~ScriptAPI() override;
    ScriptAPI(const ScriptAPI&) = delete;
    ScriptAPI& operator=(const ScriptAPI&) = delete;

    // The script class CSV (StringArray2D.h).
    class StringArray2D;
    // One loaded plugin as the plugin list holds it; scripts see it as "Zan::PluginHolder".
    struct PluginHolder {
        ScriptExtendPlugin plugin;
    };

    int Update() override;
    int PreDraw() override;
    int Draw(float x, float y) override;
    int AddZan(std::shared_ptr<ZanHolder> holder) override;
    int GetIntValue(const char* name, int* value) override;
    int SetIntValue(const char* name, int value) override;
    bool InitializeByName(HSQUIRRELVM v, const char* name) override;
    bool Initialize(Sqrat::Table table) override;
    void Clear() override;
    void Finalize() override;

    // The host a script call acts on: by the calling environment's marker, else by service.
    static ScriptAPI* FindByEnvironment(HSQUIRRELVM v);
    static ScriptAPI* FindByService(HSQUIRRELVM v);
    // Exists and is bound to the calling machine's root machine.
    static bool IsValidFor(const ScriptAPI* host, HSQUIRRELVM v);

    HSQUIRRELVM Machine() const { return vm_; }
    // The table this host filled; null before Initialize and after Clear.
    const Sqrat::Table* Environment() const { return environment_.get(); }
    bool IsUpdating() const { return updating_; }
    int LogLevel() const { return logLevel_; }
    void SetLogLevel(int level);

    // Find handles: the next number (from 1, never reused), the entry, its removal.
    struct FindEntry {
        Host::HANDLE handle = Host::INVALID_HANDLE_VALUE;
        Host::WIN32_FIND_DATAA data;
    };
    int AddFind(const FindEntry& entry);
    FindEntry* GetFind(int handle);
    bool CloseFind(int handle);

    // The document clear request (ClearZan; it also empties the pending list) and the plugin
    // clear request (ClearPlugin).
    void RequestDocumentClear();
    void RequestPluginClear();
    // Changed under PluginLock.
    std::list<std::shared_ptr<PluginHolder>>& Plugins() { return plugins_; }

    std::list<std::shared_ptr<ZanHolder>>& ActiveDocuments() { return active_; }
    std::list<std::shared_ptr<ZanHolder>>& PendingDocuments() { return pending_; }
    std::mutex& DocumentLock() { return documentLock_; }
    std::recursive_mutex& PluginLock() { return pluginLock_; }
    bool MemoryLoad() const { return memoryLoad_; }
    void SetMemoryLoad(bool on) { memoryLoad_ = on; }
    std::size_t ChildCount() const;
    // Expires when this host is destroyed (documents compare their owner through it).
    std::weak_ptr<const void> Life() const { return life_; }

    // The script function CreateEnv's work: a new child host on a new table.
    Sqrat::Table CreateEnvironment(HSQUIRRELVM v);

private:
    void EmptyDocuments(ScriptAPI& root);
    static SQInteger ReleaseChild(SQUserPointer data, SQInteger size);

    std::mutex updateLock_;
    HSQUIRRELVM vm_ = nullptr;
    Orrery::ServiceNode serviceNode_;
    std::shared_ptr<Sqrat::Table> environment_;
    struct Child {
        ScriptAPI* host;
        std::weak_ptr<int> life;
    };
    std::vector<Child> children_;
    std::map<std::string, int> namedIntegers_;
    int logLevel_ = 5;
    std::list<std::shared_ptr<ZanHolder>> active_;
    std::list<std::shared_ptr<ZanHolder>> pending_;
    std::mutex documentLock_;
    bool documentClearRequest_ = false;
    std::list<std::shared_ptr<PluginHolder>> plugins_;
    std::recursive_mutex pluginLock_;
    bool pluginClearRequest_ = false;
    bool memoryLoad_ = false;
    std::map<int, FindEntry> finds_;
    int findCounter_ = 0;
    bool updating_ = false;
    // A child's table owns the child (through its marker), so the child holds no count on it.
    bool weakEnvironment_ = false;
    // Set while Clear runs: a child whose marker goes in the meantime is deleted at its end.
    bool clearing_ = false;
    bool deleteAfterClear_ = false;
    void DropEnvironment();
    // Expires when this host is destroyed; the host that made it watches it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// Registers the functions of the libzan table on table (in the table's order) and the class CSV.
void RegisterLibzanFunctions(Sqrat::Table& table);

}  // namespace Zan
