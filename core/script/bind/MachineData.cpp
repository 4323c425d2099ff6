/*
 * Keeps one MachineData per machine, stored in the registry table under a fixed light-userdata
 * key. The stored value is a userdata that holds a MachineData pointer, and its release hook
 * deletes the MachineData when the machine frees the registry. That destroys life_, so every
 * LifeToken taken from it expires. The class maps and the pending-error state live here.
 */
#include "core/script/bind/MachineData.h"

#include "core/script/bind/ClassData.h"

#include <new>

namespace Sqrat::detail {

namespace {
// Its address is the registry key of the machine data.
const char kRegistryKey = 0;

SQUserPointer RegistryKey()
{
    return const_cast<char*>(&kRegistryKey);
}
}  // namespace

MachineData::MachineData(HSQUIRRELVM root) : root_(root), life_(std::make_shared<int>(0)) {}

MachineData::~MachineData() = default;

SQInteger MachineData::ReleaseHook(SQUserPointer data, SQInteger)
{
    // The userdata holds only the pointer, so the pointer is read back and its target deleted.
    delete *static_cast<MachineData**>(data);
    return 1;
}

MachineData* MachineData::Find(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    MachineData* found = nullptr;
    sq_pushregistrytable(v);
    sq_pushuserpointer(v, RegistryKey());
    // sq_rawget replaces the key with the value only on success; the sq_settop that follows
    // restores the stack either way.
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        SQUserPointer data = nullptr;
        if (SQ_SUCCEEDED(sq_getuserdata(v, -1, &data, nullptr)) && data)
            found = *static_cast<MachineData**>(data);
    }
    sq_settop(v, top);
    return found;
}

MachineData& MachineData::Get(HSQUIRRELVM v)
{
    if (MachineData* found = Find(v))
        return *found;
    // A raw new is needed because the constructor is private to make_unique.
    auto created = std::unique_ptr<MachineData>(new MachineData(v));
    const SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushuserpointer(v, RegistryKey());
    auto* slot = static_cast<MachineData**>(sq_newuserdata(v, sizeof(MachineData*)));
    *slot = created.get();
    sq_setreleasehook(v, -1, &MachineData::ReleaseHook);
    // The stack holds registry, key, userdata; the rawset pops the key and value into the registry
    // at -3.
    sq_rawset(v, -3);
    sq_settop(v, top);
    // Ownership passes to the userdata's release hook.
    return *created.release();
}

ClassData* MachineData::FindClass(std::type_index type) const
{
    auto it = classes_.find(type);
    return it == classes_.end() ? nullptr : it->second.get();
}

ClassData* MachineData::FindClassByTag(SQUserPointer tag) const
{
    auto it = classesByTag_.find(tag);
    return it == classesByTag_.end() ? nullptr : it->second;
}

ClassData& MachineData::AddClass(std::unique_ptr<ClassData> data)
{
    ClassData& added = *data;
    // The tag is the ClassData's own address.
    classesByTag_[&added] = &added;
    classes_[added.type] = std::move(data);
    return added;
}

void MachineData::SetPendingError(std::string text)
{
    pendingError_ = std::move(text);
    hasPendingError_ = true;
}

bool MachineData::TakePendingError(std::string& text)
{
    if (!hasPendingError_)
        return false;
    // The text is moved out before the clear, so the caller gets it and the slot ends up empty.
    text = std::move(pendingError_);
    ClearPendingError();
    return true;
}

void MachineData::ClearPendingError()
{
    hasPendingError_ = false;
    pendingError_.clear();
}

}  // namespace Sqrat::detail
