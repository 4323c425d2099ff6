#pragma once

#include "core/script/bind/Table.h"
#include "support/script/ScriptMachine.h"

#include <gtest/gtest.h>

#include <squirrel.h>

#include <string>

// A bare script machine for tests, with an "orrery" table in its root table.
class OrreryMachine {
public:
    OrreryMachine()
    {
        orrery_ = Sqrat::Table(machine_.Vm());
        Sqrat::RootTable(machine_.Vm()).Bind("orrery", orrery_);
    }
    ~OrreryMachine() { Close(); }
    OrreryMachine(const OrreryMachine&) = delete;
    OrreryMachine& operator=(const OrreryMachine&) = delete;

    HSQUIRRELVM Vm() const { return machine_.Vm(); }
    Sqrat::Table& Orrery() { return orrery_; }

    void Close()
    {
        if (machine_.Vm() != nullptr) {
            orrery_ = Sqrat::Table();
            machine_.Close();
        }
    }

    // Runs source with the root table as `this`; fails the test when it does not compile or run.
    void Run(const std::string& source) { ASSERT_EQ(machine_.Run(source), "") << source; }

    Sqrat::Object Evaluate(const std::string& expression)
    {
        HSQUIRRELVM vm = machine_.Vm();
        const std::string source = "return " + expression + ";";
        const SQInteger top = sq_gettop(vm);
        sq_compilebuffer(vm, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQTrue, SQTrue);
        Sqrat::Object value = Sqrat::Object::FromStack(vm, -1);
        sq_settop(vm, top);
        return value;
    }

    // The error message the statement raises, "compile error" when it does not compile, or ""
    // when it runs.
    std::string ErrorOf(const std::string& source) { return machine_.Run(source); }

    SQInteger Integer(const std::string& expression)
    {
        const Sqrat::Object value = Evaluate(expression);
        return value.GetType() == OT_INTEGER ? value.GetObject()._unVal.nInteger : -1;
    }

private:
    Testing::ScriptMachine machine_;
    Sqrat::Table orrery_;
};
