#pragma once

#include "app/system/System.h"
#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"

#include <memory>
#include <string>

// A script machine with its "orrery" table and a System attached, as tables and nodes need.
// Whatever was made on it must be gone before it closes. One thread.
class ScriptMachine {
public:
    ScriptMachine() : vm(Orrery::CreateScriptVM()), system(Orrery::System::Create())
    {
        Sqrat::Table systemTable(vm);
        Sqrat::RootTable(vm).Bind("orrery", systemTable);
        system->AttachScriptTable(systemTable);
    }
    ~ScriptMachine()
    {
        system->Release();
        sq_close(vm);
    }
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    HSQUIRRELVM vm;
    std::shared_ptr<Orrery::System> system;
};

// Script values held as objects.
inline Sqrat::Object IntegerObject(HSQUIRRELVM v, SQInteger value)
{
    sq_pushinteger(v, value);
    Sqrat::Object object = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return object;
}

inline Sqrat::Object TextObject(HSQUIRRELVM v, const std::string& text)
{
    sq_pushstring(v, text.c_str(), static_cast<SQInteger>(text.size()));
    Sqrat::Object object = Sqrat::Object::FromStack(v, -1);
    sq_pop(v, 1);
    return object;
}
