/*
 * Implements ScriptAPI, the host behind a libzan table. Initialize registers the host in the
 * machine's service list, fills the table and rebinds its functions to the table.
 * CreateEnvironment makes child hosts whose marker userdata owns them through a release hook.
 * Update runs plugin frames and then updates the root host's active documents, acting on clear
 * requests raised along the way and promoting pending documents on the root host. PreDraw and Draw
 * walk the active list under the same update lock. Clear and Finalize undo all of this in order,
 * and a child's deletion can be deferred until Clear has finished.
 */
#include "zan/core/libzan/ScriptAPI.h"

#include "zan/core/libzan/ZanHolder.h"
#include "zan/core/document/Player.h"

#include "core/script/bind/RootMachine.h"
#include "core/script/bind/OrLocalScript.h"
#include "host/win32/Win32Types.h"

#include <cstring>
#include <iterator>

namespace Zan {
namespace {

// The slot name in each child table whose userdata holds the raw pointer to its child host.
constexpr char kMarker[] = "_libzan_api_instance";
// Rebinds every function in the table to the table itself, so a call through any of them has the
// table as environment at stack index 1, where MarkerHost looks for the marker.
constexpr char kBindScript[] =
    "foreach (key, val in this){"
    "if (typeof(val) == \"function\") {/* print(key.tostring()); */ this[key] = val.bindenv(this); }"
    "}";

// Runs source with table as `this`; the stack is left as it was.
void RunOn(HSQUIRRELVM v, const Sqrat::Object& table, const char* source, const char* name)
{
    const SQInteger top = sq_gettop(v);
    Sqrat::OrLocalScript script(v);
    // A source that fails to compile is skipped silently. Either way, the stack is restored to its
    // earlier top.
    if (script.CompileString(source, std::strlen(source), name))
        script.Run(table);
    sq_settop(v, top);
}

// The host held by the marker userdata of the table at idx, or null.
ScriptAPI* MarkerHost(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) != OT_TABLE)
        return nullptr;
    const SQInteger top = sq_gettop(v);
    ScriptAPI* host = nullptr;
    sq_push(v, idx);
    sq_pushstring(v, kMarker, -1);
    // A raw get, so delegates and metamethods cannot supply the marker. Only userdata counts, and
    // the pointer is copied out byte for byte.
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && sq_gettype(v, -1) == OT_USERDATA) {
        SQUserPointer data = nullptr;
        if (SQ_SUCCEEDED(sq_getuserdata(v, -1, &data, nullptr)) && data != nullptr)
            std::memcpy(&host, data, sizeof host);
    }
    sq_settop(v, top);
    return host;
}

}  // namespace

ScriptAPI::ScriptAPI() = default;

ScriptAPI::~ScriptAPI()
{
    Finalize();
    if (vm_ != nullptr)
        Orrery::RemoveService(vm_, serviceNode_);
}

int ScriptAPI::GetIntValue(const char* name, int* value)
{
    if (name == nullptr || value == nullptr)
        return E_FAIL;
    auto it = namedIntegers_.find(name);
    if (it == namedIntegers_.end())
        return E_FAIL;
    *value = it->second;
    return S_OK;
}

int ScriptAPI::SetIntValue(const char* name, int value)
{
    if (name == nullptr)
        return E_FAIL;
    // Inserts the name or overwrites its current value.
    namedIntegers_[name] = value;
    return S_OK;
}

bool ScriptAPI::InitializeByName(HSQUIRRELVM v, const char* name)
{
    if (v == nullptr || name == nullptr || *name == '\0')
        return false;
    Sqrat::RootTable root(v);
    Sqrat::Object slot = root.GetSlot(name);
    Sqrat::Table table;
    // An existing table is reused, so its other slots stay. Any other value under name is replaced
    // by a new table.
    if (slot.GetType() == OT_TABLE) {
        table = Sqrat::Table(slot);
    } else {
        table = Sqrat::Table(v);
        root.Bind(name, table);
    }
    return Initialize(table);
}

bool ScriptAPI::Initialize(Sqrat::Table table)
{
    // Initialising again first finalises, which closes the find handles and drops the plugins of
    // the earlier binding.
    if (vm_ != nullptr)
        Finalize();
    vm_ = table.GetVM();
    environment_ = std::make_shared<Sqrat::Table>(table);
    serviceNode_.object = this;
    serviceNode_.type = &typeid(ScriptAPI);
    serviceNode_.next = nullptr;
    // Registering the host in the service list is what lets FindByService and the script functions
    // find it on this machine.
    Orrery::AppendService(vm_, serviceNode_);
    table.SetValue("focus", nullptr);
    RegisterLibzanFunctions(table);
    // This runs after registration, so the functions just added are rebound to the table as well.
    RunOn(vm_, table, kBindScript, "Zan::ScriptAPI");
    return true;
}

void ScriptAPI::DropEnvironment()
{
    // Forget is called only for a child, whose table's count was released in CreateEnvironment;
    // the reset follows in both cases.
    if (environment_ && weakEnvironment_)
        environment_->Forget();
    environment_.reset();
}

void ScriptAPI::Clear()
{
    if (vm_ == nullptr)
        return;
    // While this flag is set, a child whose marker is released gets deleteAfterClear_ set instead
    // of being deleted.
    clearing_ = true;
    if (environment_ && !environment_->IsNull())
        RunOn(vm_, *environment_, "clear();", "");
    for (const Child& child : children_)
        if (!child.life.expired())
            child.host->Clear();
    children_.clear();
    {
        std::lock_guard<std::mutex> lock(documentLock_);
        active_.clear();
        pending_.clear();
        documentClearRequest_ = false;
    }
    for (const auto& holder : plugins_)
        if (holder->plugin.IsLoaded())
            holder->plugin.ReleaseInstance();
    Orrery::RemoveService(vm_, serviceNode_);
    DropEnvironment();
    vm_ = nullptr;
    clearing_ = false;
    // Set by ReleaseChild when this host's marker went away during the clear.
    if (deleteAfterClear_)
        delete this;  // nothing touches the host after this
}

void ScriptAPI::Finalize()
{
    for (auto& [number, entry] : finds_)
        Host::FindClose(entry.handle);
    finds_.clear();
    {
        // Let go outside the list: a plugin's release_instance may run scripts.
        std::list<std::shared_ptr<PluginHolder>> dropped;
        std::lock_guard<std::recursive_mutex> lock(pluginLock_);
        // dropped is declared before the lock, so it is destroyed after the lock is released, and
        // the holders are let go with the lock no longer held.
        dropped.splice(dropped.end(), plugins_);
        pluginClearRequest_ = false;
    }
    if (vm_ != nullptr) {
        Orrery::RemoveService(vm_, serviceNode_);
        // A reference whose machine has closed is left alone by the handle itself.
        DropEnvironment();
    }
    vm_ = nullptr;
}

ScriptAPI* ScriptAPI::FindByService(HSQUIRRELVM v)
{
    return v ? Orrery::FindService<ScriptAPI>(v) : nullptr;
}

ScriptAPI* ScriptAPI::FindByEnvironment(HSQUIRRELVM v)
{
    if (ScriptAPI* host = MarkerHost(v, 1))
        return host;
    return FindByService(v);
}

bool ScriptAPI::IsValidFor(const ScriptAPI* host, HSQUIRRELVM v)
{
    if (host == nullptr || host->vm_ == nullptr || v == nullptr)
        return false;
    // The comparison is against the root machine, so a call from another machine with the same
    // root also passes.
    return host->vm_ == Sqrat::RootMachineOf(v);
}

void ScriptAPI::SetLogLevel(int level)
{
    // A level of 9 becomes 6 and -5 becomes -1.
    logLevel_ = level < -1 ? -1 : level > 6 ? 6 : level;
}

int ScriptAPI::AddFind(const FindEntry& entry)
{
    // Pre-increment makes the first handle 1, so 0 and the default -1 of the script arguments
    // never match an entry.
    const int number = ++findCounter_;
    finds_[number] = entry;
    return number;
}

ScriptAPI::FindEntry* ScriptAPI::GetFind(int handle)
{
    auto it = finds_.find(handle);
    return it == finds_.end() ? nullptr : &it->second;
}

bool ScriptAPI::CloseFind(int handle)
{
    auto it = finds_.find(handle);
    if (it == finds_.end())
        return false;
    const Host::HANDLE find = it->second.handle;
    // The entry is erased before the system close, so a failed close still removes the number.
    finds_.erase(it);
    return Host::FindClose(find) != 0;
}

void ScriptAPI::RequestDocumentClear()
{
    std::lock_guard<std::mutex> lock(documentLock_);
    documentClearRequest_ = true;
    // Pending documents are dropped at once, and the active list is emptied at the next Update.
    pending_.clear();
}

void ScriptAPI::RequestPluginClear()
{
    std::lock_guard<std::recursive_mutex> lock(pluginLock_);
    pluginClearRequest_ = true;
}

int ScriptAPI::AddZan(std::shared_ptr<ZanHolder> holder)
{
    std::lock_guard<std::mutex> lock(documentLock_);
    // Pending documents become active only when the root host runs Update, so they are first
    // updated on the tick after that.
    pending_.push_back(std::move(holder));
    return 0;
}

std::size_t ScriptAPI::ChildCount() const
{
    std::size_t alive = 0;
    for (const Child& child : children_)
        alive += child.life.expired() ? 0 : 1;
    return alive;
}

void ScriptAPI::EmptyDocuments(ScriptAPI& root)
{
    root.active_.clear();
    root.pending_.clear();
}

int ScriptAPI::Update()
{
    std::lock_guard<std::mutex> lock(updateLock_);
    updating_ = true;
    // A child host walks its root host's active list but updates only the documents it owns.
    ScriptAPI* root = vm_ ? FindByService(vm_) : nullptr;
    if (root == nullptr)
        root = this;

    {
        // Dropped plugins are let go outside the list: their release_instance may run scripts
        // that load or clear plugins.
        std::list<std::shared_ptr<PluginHolder>> dropped;
        for (auto it = plugins_.begin(); it != plugins_.end();) {
            // UpdateFrame may load or clear plugins. When the list's size changes, the loop stops
            // for this tick, so with three plugins where the first loads a fourth, the other three
            // are not updated this tick.
            const std::size_t length = plugins_.size();
            std::shared_ptr<PluginHolder> holder = *it;
            if (holder->plugin.HasUpdateFrame())
                holder->plugin.UpdateFrame();
            if (pluginClearRequest_) {
                dropped.splice(dropped.end(), plugins_);
                pluginClearRequest_ = false;
                break;
            }
            if (plugins_.size() != length || plugins_.empty())
                break;
            ++it;
        }
        // This covers a request made before Update or in the step that ended the loop early, and
        // takes the plugin lock for the splice.
        if (pluginClearRequest_) {
            std::lock_guard<std::recursive_mutex> plugins(pluginLock_);
            dropped.splice(dropped.end(), plugins_);
            pluginClearRequest_ = false;
        }
    }

    for (auto it = root->active_.begin(); it != root->active_.end();) {
        const std::size_t length = root->active_.size();
        std::shared_ptr<ZanHolder> document = *it;
        // Documents owned by another host, and entries with no player, are passed over.
        if (document && document->IsOwnedBy(this) && document->player)
            document->player->Update();
        // A clear raised by a document's update empties the root host's lists at once and ends the
        // walk.
        if (documentClearRequest_) {
            EmptyDocuments(*root);
            documentClearRequest_ = false;
            break;
        }
        if (root->active_.size() != length || root->active_.empty())
            break;
        ++it;
    }
    if (documentClearRequest_) {
        std::lock_guard<std::mutex> documents(documentLock_);
        EmptyDocuments(*root);
        documentClearRequest_ = false;
    }

    // Pending documents are promoted after the walk, so none of them is updated on the tick it is
    // promoted.
    if (root == this) {
        for (auto& holder : pending_)
            if (holder)
                active_.push_back(holder);
        pending_.clear();
    }
    {
        std::list<std::shared_ptr<PluginHolder>> dead;
        for (auto it = plugins_.begin(); it != plugins_.end();) {
            const auto next = std::next(it);
            // Plugins whose script table has died are moved to dead, which releases them when this
            // block ends.
            if (!(*it)->plugin.IsScriptTableAlive())
                dead.splice(dead.end(), plugins_, it);
            it = next;
        }
    }
    // This applies to this host's own active list. A document with no player is kept, while a null
    // entry, or one whose player has no extra references, is removed.
    active_.remove_if([](const std::shared_ptr<ZanHolder>& document) {
        return !document || (document->player && document->player->GetExtraReferenceCount() == 0);
    });
    updating_ = false;
    return 0;
}

int ScriptAPI::PreDraw()
{
    std::lock_guard<std::mutex> lock(updateLock_);
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        const std::size_t length = active_.size();
        std::shared_ptr<ZanHolder> document = *it;
        if (document->player)
            document->player->PrepareRender();
        // As in Update, a change in the list's size during a call ends the pass for this frame.
        if (active_.size() != length || active_.empty())
            break;
    }
    return 0;
}

int ScriptAPI::Draw(float x, float y)
{
    std::lock_guard<std::mutex> lock(updateLock_);
    for (auto it = active_.begin(); it != active_.end(); ++it) {
        const std::size_t length = active_.size();
        std::shared_ptr<ZanHolder> document = *it;
        if (document->player)
            document->player->Render(x, y);
        if (active_.size() != length || active_.empty())
            break;
    }
    return 0;
}

SQInteger ScriptAPI::ReleaseChild(SQUserPointer data, SQInteger)
{
    ScriptAPI* child = nullptr;
    // The userdata holds the child's pointer. Returning 1 leaves the deletion to this hook whether
    // it happens now or after Clear.
    std::memcpy(&child, data, sizeof child);
    if (child != nullptr && child->clearing_)
        child->deleteAfterClear_ = true;
    else
        delete child;
    return 1;
}

Sqrat::Table ScriptAPI::CreateEnvironment(HSQUIRRELVM v)
{
    Sqrat::Table table(v);
    auto* child = new ScriptAPI;
    child->Initialize(table);
    // The table's count held by environment_ is given up, so the table, and with it the marker
    // that owns the child, can be collected.
    sq_release(v, &child->environment_->GetObject());
    child->weakEnvironment_ = true;
    // The parent keeps the raw pointer together with a weak watch on the child's life, so Clear
    // and ChildCount skip children that are already deleted.
    children_.push_back({child, child->life_});
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, table.GetObject());
    sq_pushstring(v, kMarker, -1);
    auto* data = static_cast<ScriptAPI**>(sq_newuserdata(v, sizeof(ScriptAPI*)));
    std::memcpy(data, &child, sizeof child);
    sq_setreleasehook(v, -1, &ReleaseChild);
    // The marker is added as a new non-static slot on the table. The release hook deletes the
    // child once the userdata is freed.
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    return table;
}

IScriptAPI& RootScriptAPI()
{
    // The root host is a function-local static, built on first use and destroyed at program exit.
    static ScriptAPI root;
    return root;
}

}  // namespace Zan
