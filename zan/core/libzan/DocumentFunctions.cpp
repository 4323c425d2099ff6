/*
 * Implements script functions that load layout documents, clear or re-own them, set the focused
 * document and pass menu events to it. A loaded document becomes a ZanHolder on the root
 * ScriptAPI's pending list, guarded by its DocumentLock. The script gets a table whose "pl" slot
 * holds the Player instance. SetFocus stores such a table under "focus" in the calling
 * environment, where MenuEvent reads it back. Failures are thrown to the script caller as
 * exceptions.
 */
#include "zan/core/libzan/DocumentFunctions.h"

#include "core/script/bind/Sqrat.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/libzan/ScriptAPI.h"
#include "zan/core/libzan/ScriptArguments.h"
#include "zan/core/libzan/ZanHolder.h"
#include "zan/core/document/Player.h"

#include <memory>
#include <mutex>
#include <string>

namespace Zan {
namespace {

// The value under name in the table at idx, pushed; false (nothing pushed) when there is none.
bool PushSlot(HSQUIRRELVM v, SQInteger idx, const char* name)
{
    if (sq_gettype(v, idx) != OT_TABLE)
        return false;
    // Made absolute because pushing the name shifts relative indices: with top 5, idx -1 becomes
    // 5.
    const SQInteger table = idx < 0 ? sq_gettop(v) + idx + 1 : idx;
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_rawget(v, table)))
        return false;
    return true;
}

// The player the "pl" instance of table stands for; null when "pl" is no instance, or an
// instance of something else, or a player that has gone.
Player* PlayerOfTable(HSQUIRRELVM v, const Sqrat::Object& table, bool* isInstance = nullptr)
{
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    Player* player = nullptr;
    bool instance = false;
    if (PushSlot(v, -1, "pl") && sq_gettype(v, -1) == OT_INSTANCE) {
        instance = true;
        player = Sqrat::GetInstance<Player>(v, -1);
    }
    // Restoring the saved top drops the table and any slot value on every path.
    sq_settop(v, top);
    if (isInstance != nullptr)
        *isInstance = instance;
    return player;
}

Sqrat::Exception LoadFailed(const std::string& path)
{
    return Sqrat::Exception("Faild to load zan. [" + path + "]");
}

// The environment table of host, pushed, when it exists, is not null and lives in v's machine;
// false (nothing pushed) otherwise.
bool PushEnvironment(HSQUIRRELVM v, ScriptAPI& host)
{
    const Sqrat::Table* environment = host.Environment();
    if (environment == nullptr || environment->IsNull() || environment->GetType() != OT_TABLE
        || !ScriptAPI::IsValidFor(&host, v))
        return false;
    sq_pushobject(v, environment->GetObject());
    return true;
}

template <HRESULT (Player::*Event)()>
void MenuEvent(HSQUIRRELVM v, const char* name)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw InvalidVM(name);
    const SQInteger top = sq_gettop(v);
    if (!PushEnvironment(v, *host))
        throw Sqrat::Exception(std::string("Faild to libzan::") + name + ". Invalid env.");
    Player* player = nullptr;
    // A missing or null focus sends no event and raises no error.
    if (PushSlot(v, -1, "focus") && sq_gettype(v, -1) != OT_NULL)
        player = PlayerOfTable(v, Sqrat::Object::FromStack(v, -1));
    // The stack is back as it was found before the event runs.
    sq_settop(v, top);
    if (player != nullptr)
        (player->*Event)();
}

}  // namespace

Sqrat::Object LoadZan(HSQUIRRELVM v, const LoosePath& pathArgument, LooseFlag<false> deferred)
{
    const std::string& path = pathArgument.text;
    ScriptAPI* root = ScriptAPI::FindByService(v);
    // The path is refused both for an unusable root and when the argument's name is false.
    if (!ScriptAPI::IsValidFor(root, v) || !pathArgument.name)
        throw LoadFailed(path);
    auto holder = std::make_shared<ZanHolder>();
    {
        // Loading and queueing happen under the root's lock; the holder is shared, so the pending
        // list keeps it while this call goes on.
        std::lock_guard<std::mutex> lock(root->DocumentLock());
        if (!holder->document.LoadFile(path.c_str(), false))
            throw LoadFailed(path);
        ScriptAPI* owner = ScriptAPI::FindByEnvironment(v);
        // The document is owned by the calling environment's host, or else by the root.
        holder->SetOwner(owner != nullptr ? owner : root);
        root->PendingDocuments().push_back(holder);
    }
    holder->document.SetBasePath(nullptr, deferred.value);
    if (holder->document.LoadRefused()) {
        // Past what one load may cost (already reported): no document, as for a missing file.
        std::lock_guard<std::mutex> lock(root->DocumentLock());
        root->PendingDocuments().remove(holder);
        throw LoadFailed(path);
    }
    // The player is created from the holder's controller for this machine, and it fills the table
    // through AttachToVM.
    holder->player = holder->controller.CreatePlayer(v);
    Sqrat::Object table = Sqrat::Table(v);
    if (FAILED(holder->player->AttachToVM(v, &table, false))) {
        // A document with no table would stay pending and unusable.
        std::lock_guard<std::mutex> lock(root->DocumentLock());
        root->PendingDocuments().remove(holder);
        throw LoadFailed(path);
    }
    holder->player->PrepareRender();
    return table;
}

void ClearZan(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw InvalidVM("ClearZan");
    // Only passes the request to the host; nothing is cleared in this call.
    host->RequestDocumentClear();
}

void CaptureZan(HSQUIRRELVM v, const Sqrat::Object& table)
{
    constexpr char kCaptureArguments[] = "Faild to capture zan. Invalid arguments.";
    if (table.GetType() != OT_TABLE)
        throw Sqrat::Exception(kCaptureArguments);
    bool isInstance = false;
    Player* player = PlayerOfTable(v, table, &isInstance);
    if (!isInstance)
        throw Sqrat::Exception(kCaptureArguments);
    ScriptAPI* root = ScriptAPI::FindByService(v);
    ScriptAPI* host = ScriptAPI::FindByEnvironment(v);
    if (root == nullptr || host == nullptr || root->Machine() != v || host->Machine() != v)
        throw Sqrat::Exception("Faild to capture zan.");
    // A table whose "pl" is an instance of a player that has gone passes the checks and changes
    // nothing.
    if (player == nullptr)
        return;
    // Every holder of this player, in both lists, moves to the calling environment's host.
    for (auto* list : {&root->ActiveDocuments(), &root->PendingDocuments()})
        for (const auto& holder : *list)
            if (holder && holder->player.get() == player)
                holder->SetOwner(host);
}

void SetFocus(HSQUIRRELVM v, const Sqrat::Object& table)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        throw InvalidVM("SetFocus");
    if (table.GetType() != OT_TABLE)
        throw Sqrat::Exception("Faild to libzan::SetFocus. Invalid args.");
    bool isInstance = false;
    // Only isInstance counts here, so an instance whose player has gone can still take the focus.
    PlayerOfTable(v, table, &isInstance);
    const Sqrat::Table* environment = host->Environment();
    if (!isInstance || environment == nullptr || environment->IsNull())
        return;
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, environment->GetObject());
    sq_pushstring(v, "focus", -1);
    table.Push(v);
    // The stack holds environment, key and table, so -3 is the environment; the table itself is
    // stored, not the player.
    sq_rawset(v, -3);
    sq_settop(v, top);
}

// Each wrapper binds one Player event to MenuEvent and gives its own name for error messages.
void OnNextItem(HSQUIRRELVM v) { MenuEvent<&Player::OnNextItem>(v, "OnNextItem"); }
void OnPrevItem(HSQUIRRELVM v) { MenuEvent<&Player::OnPrevItem>(v, "OnPrevItem"); }
void OnOK(HSQUIRRELVM v) { MenuEvent<&Player::OnOK>(v, "OnOK"); }
void OnCancel(HSQUIRRELVM v) { MenuEvent<&Player::OnCancel>(v, "OnCancel"); }
void OnNextPage(HSQUIRRELVM v) { MenuEvent<&Player::OnNextPage>(v, "OnNextPage"); }
void OnPrevPage(HSQUIRRELVM v) { MenuEvent<&Player::OnPrevPage>(v, "OnPrevPage"); }

void EnableSuspend(const Sqrat::Object& enable)
{
    if (enable.GetType() != OT_BOOL)
        throw Sqrat::Exception("Faild to libzan::EnableSuspend. Invalid args.");
    // Enabling suspend clears the disabled flag, and disabling it sets the flag.
    SetSuspendDisabled(!enable.Cast<bool>());
}

}  // namespace Zan
