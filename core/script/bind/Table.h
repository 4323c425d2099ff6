#pragma once

#include "core/script/bind/Convert.h"
#include "core/script/bind/Function.h"
#include "core/script/bind/Invoke.h"
#include "core/script/bind/Object.h"
#include "core/script/bind/Slot.h"

#include <squirrel.h>

namespace Sqrat {

// A script table. Table(vm) makes a new, empty one.
class Table : public Object {
public:
    Table() = default;
    explicit Table(HSQUIRRELVM v);
    Table(HSQOBJECT o, HSQUIRRELVM v) : Object(o, v) {}
    Table(const Object& object) : Object(object) {}

    // A function bound with argument conversion and an exact argument count; `this` is ignored.
    // Another count raises wrongCount ("wrong number of parameters" when empty).
    template <class F>
    Table& Func(const char* name, F function, const char* wrongCount = "")
    {
        return Overloads(name, wrongCount, function);
    }

    // Functions bound under one name, each for its own argument count.
    template <class... F>
    Table& Overloads(const char* name, const char* wrongCount, F... functions)
    {
        auto set = std::make_shared<detail::OverloadSet>(&detail::MachineData::Get(vm_), wrongCount);
        (set->Add(detail::ArityOf<F>(), detail::MakeStaticInvoker(functions)), ...);
        BindOverloads(name, std::move(set));
        return *this;
    }

    // A function of no script arguments that any number of arguments may call (they are ignored).
    template <class F>
    Table& FuncIgnoringArguments(const char* name, F function)
    {
        static_assert(detail::ArityOf<F>() == 0, "the arguments are ignored, so none can be read");
        auto set = std::make_shared<detail::OverloadSet>(&detail::MachineData::Get(vm_));
        set->Add(detail::kAnyArity, detail::MakeStaticInvoker(function));
        BindOverloads(name, std::move(set));
        return *this;
    }

    // A plain native function, called as the machine calls it.
    Table& SquirrelFunc(const char* name, SQFUNCTION function);

    // Stores value under name (a new slot, or replacing the old value).
    template <class V>
    Table& SetValue(const char* name, const V& value)
    {
        detail::NewSlot(vm_, obj_, name, [this, &value] { PushVar(vm_, value); });
        return *this;
    }

    // Stores a class, table or other script value under name.
    Table& Bind(const char* name, const Object& object);

    // The function stored under name, with this table as its environment; null when absent.
    Function GetFunction(const char* name) const;

    // The value under name converted to V; false when absent or not convertible.
    template <class V>
    bool GetValue(const char* name, V& out) const
    {
        Object slot = GetSlot(name);
        if (slot.IsNull())
            return false;
        try {
            out = slot.Cast<V>();
            return true;
        } catch (const Exception&) {
            return false;
        }
    }

    bool HasKey(const char* name) const;

private:
    void BindOverloads(const char* name, std::shared_ptr<detail::OverloadSet> set);
};

// The machine's root table.
class RootTable : public Table {
public:
    explicit RootTable(HSQUIRRELVM v);
};

}  // namespace Sqrat
