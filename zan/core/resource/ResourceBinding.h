#pragma once

// The script-binding conventions every concrete resource shares (its slots 6 to 9): C is the
// concrete class, registered by its own RegisterScriptClass.

#include "core/script/bind/Sqrat.h"
#include "host/win32/Win32Types.h"

#include <squirrel.h>

#include <string>

namespace Zan {

// Stores the value on top of the stack in table[name] and pops it.
void StoreTopInTable(HSQUIRRELVM v, const Sqrat::Object& table, const char* name);

template <class C>
HRESULT BindResourceToTable(C& resource, Sqrat::Object& table, const char* name)
{
    HSQUIRRELVM v = table.GetVM();
    if (table.IsNull() || v == nullptr || name == nullptr || *name == '\0')
        return E_FAIL;
    if (FAILED(resource.RegisterScriptClass(v)))
        return E_FAIL;
    const SQInteger top = sq_gettop(v);
    Sqrat::PushVar(v, &resource);
    StoreTopInTable(v, table, name);
    sq_settop(v, top);
    return S_OK;
}

template <class C>
HRESULT BindResourceToTableByName(C& resource, Sqrat::Object& table, const char* name)
{
    HSQUIRRELVM v = table.GetVM();
    if (table.IsNull() || v == nullptr)
        return E_FAIL;
    if (FAILED(resource.RegisterScriptClass(v)))
        return E_FAIL;
    const std::string key = name != nullptr && *name != '\0' ? std::string(name) : resource.GetName();
    const SQInteger top = sq_gettop(v);
    // By value: the instance holds a count of the self handle.
    Sqrat::PushVar(v, static_cast<const C&>(resource));
    StoreTopInTable(v, table, key.c_str());
    sq_settop(v, top);
    return S_OK;
}

template <class C>
SQInteger PushResourceToScript(C& resource, HSQUIRRELVM v)
{
    resource.RegisterScriptClass(v);
    Sqrat::PushVar(v, &resource);
    return 1;
}

}  // namespace Zan
