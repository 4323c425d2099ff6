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
    const SQInteger table = idx < 0 ? sq_gettop(v) + idx + 1 : idx;
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_rawget(v, table)))
        return false;
    return true;
}

// The player the "pl" instance of the table at idx stands for; null when "pl" is no instance,
// or an instance of something else, or a player that has gone.
Player* PlayerOfTable(HSQUIRRELVM v, SQInteger idx, bool* isInstance = nullptr)
{
    const SQInteger top = sq_gettop(v);
    Player* player = nullptr;
    bool instance = false;
    if (PushSlot(v, idx, "pl") && sq_gettype(v, -1) == OT_INSTANCE) {
        instance = true;
        player = Sqrat::GetInstance<Player>(v, -1);
    }
    sq_settop(v, top);
    if (isInstance != nullptr)
        *isInstance = instance;
    return player;
}

SQInteger LoadFailed(HSQUIRRELVM v, const std::string& path)
{
    const std::string text = "Faild to load zan. [" + path + "]";
    return sq_throwerror(v, text.c_str());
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
SQInteger MenuEvent(HSQUIRRELVM v, const char* name)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return ThrowInvalidVM(v, name);
    const SQInteger top = sq_gettop(v);
    if (!PushEnvironment(v, *host)) {
        const std::string text = std::string("Faild to libzan::") + name + ". Invalid env.";
        return sq_throwerror(v, text.c_str());
    }
    Player* player = nullptr;
    if (PushSlot(v, -1, "focus") && sq_gettype(v, -1) != OT_NULL)
        player = PlayerOfTable(v, -1);
    sq_settop(v, top);
    if (player != nullptr)
        (player->*Event)();
    return 0;
}

}  // namespace

SQInteger LoadZan(HSQUIRRELVM v)
{
    const SQInteger count = ArgumentCount(v);
    if (count != 1 && count != 2)
        return sq_throwerror(v, "Faild to load zan. Invalid arguments.");
    const std::string path = TextArgument(v, 2);
    SQBool deferred = SQFalse;
    if (count == 2 && sq_gettype(v, 3) == OT_BOOL)
        sq_getbool(v, 3, &deferred);

    ScriptAPI* root = ScriptAPI::FindByService(v);
    if (!ScriptAPI::IsValidFor(root, v))
        return LoadFailed(v, path);
    auto holder = std::make_shared<ZanHolder>();
    {
        std::lock_guard<std::mutex> lock(root->DocumentLock());
        if (!holder->document.LoadFile(path.c_str(), false))
            return LoadFailed(v, path);
        ScriptAPI* owner = ScriptAPI::FindByEnvironment(v);
        holder->SetOwner(owner != nullptr ? owner : root);
        root->PendingDocuments().push_back(holder);
    }
    holder->document.SetBasePath(nullptr, deferred != SQFalse);
    if (holder->document.LoadRefused()) {
        // Past what one load may cost (already reported): no document, as for a missing file.
        std::lock_guard<std::mutex> lock(root->DocumentLock());
        root->PendingDocuments().remove(holder);
        return LoadFailed(v, path);
    }
    holder->player = holder->controller.CreatePlayer(v);
    Sqrat::Object table = Sqrat::Table(v);
    holder->player->AttachToVM(v, &table, false);
    holder->player->PrepareRender();
    sq_pushobject(v, table.GetObject());
    return 1;
}

SQInteger ClearZan(HSQUIRRELVM v)
{
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return ThrowInvalidVM(v, "ClearZan");
    host->RequestDocumentClear();
    return 0;
}

SQInteger CaptureZan(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1 || sq_gettype(v, 2) != OT_TABLE)
        return sq_throwerror(v, "Faild to capture zan. Invalid arguments.");
    bool isInstance = false;
    Player* player = PlayerOfTable(v, 2, &isInstance);
    if (!isInstance)
        return sq_throwerror(v, "Faild to capture zan. Invalid arguments.");
    ScriptAPI* root = ScriptAPI::FindByService(v);
    ScriptAPI* host = ScriptAPI::FindByEnvironment(v);
    if (root == nullptr || host == nullptr || root->Machine() != v || host->Machine() != v)
        return sq_throwerror(v, "Faild to capture zan.");
    if (player == nullptr)
        return 0;
    for (auto* list : {&root->ActiveDocuments(), &root->PendingDocuments()})
        for (const auto& holder : *list)
            if (holder && holder->player.get() == player)
                holder->SetOwner(host);
    return 0;
}

SQInteger SetFocus(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, "Invalid arguments.");
    ScriptAPI* host = ValidHostByEnvironment(v);
    if (host == nullptr)
        return ThrowInvalidVM(v, "SetFocus");
    if (sq_gettype(v, 2) != OT_TABLE)
        return sq_throwerror(v, "Faild to libzan::SetFocus. Invalid args.");
    bool isInstance = false;
    PlayerOfTable(v, 2, &isInstance);
    const Sqrat::Table* environment = host->Environment();
    if (!isInstance || environment == nullptr || environment->IsNull())
        return 0;
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, environment->GetObject());
    sq_pushstring(v, "focus", -1);
    sq_push(v, 2);
    sq_rawset(v, -3);
    sq_settop(v, top);
    return 0;
}

SQInteger OnNextItem(HSQUIRRELVM v) { return MenuEvent<&Player::OnNextItem>(v, "OnNextItem"); }
SQInteger OnPrevItem(HSQUIRRELVM v) { return MenuEvent<&Player::OnPrevItem>(v, "OnPrevItem"); }
SQInteger OnOK(HSQUIRRELVM v) { return MenuEvent<&Player::OnOK>(v, "OnOK"); }
SQInteger OnCancel(HSQUIRRELVM v) { return MenuEvent<&Player::OnCancel>(v, "OnCancel"); }
SQInteger OnNextPage(HSQUIRRELVM v) { return MenuEvent<&Player::OnNextPage>(v, "OnNextPage"); }
SQInteger OnPrevPage(HSQUIRRELVM v) { return MenuEvent<&Player::OnPrevPage>(v, "OnPrevPage"); }

SQInteger EnableSuspend(HSQUIRRELVM v)
{
    if (ArgumentCount(v) != 1)
        return sq_throwerror(v, "Invalid arguments.");
    if (sq_gettype(v, 2) != OT_BOOL)
        return sq_throwerror(v, "Faild to libzan::EnableSuspend. Invalid args.");
    SQBool enable = SQFalse;
    sq_getbool(v, 2, &enable);
    SetSuspendDisabled(enable == SQFalse);
    return 0;
}

}  // namespace Zan
