/*
 * Opens a Squirrel VM with an initial stack size of 1024 and binds a fresh "orrery" table into its
 * root table. Run, Evaluate and ErrorOf each compile the source under the name "test" and call it
 * with the root table as `this`. Each of them then puts the stack top back where it was, so calls
 * can follow one another on the same VM. Close empties the table before closing the VM, and the
 * destructor calls it too.
 */
#pragma once

#include "core/script/bind/Table.h"

#include <gtest/gtest.h>

#include <squirrel.h>

#include <string>

// A bare script machine for tests, with an "orrery" table in its root table.
class ScriptMachine {
public:
    ScriptMachine() : vm_(sq_open(1024))
    {
        orrery_ = Sqrat::Table(vm_);
        Sqrat::RootTable(vm_).Bind("orrery", orrery_);
    }
    ~ScriptMachine() { Close(); }
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    HSQUIRRELVM Vm() const { return vm_; }
    Sqrat::Table& Orrery() { return orrery_; }

    void Close()
    {
        if (vm_ != nullptr) {
            // The table holds a reference into the VM, so it is reset while the VM still exists,
            // before sq_close.
            orrery_ = Sqrat::Table();
            sq_close(vm_);
            // Clearing the handle makes Close do nothing a second time, so the destructor is
            // harmless after an explicit Close.
            vm_ = nullptr;
        }
    }

    // Runs source with the root table as `this`; fails the test when it does not compile or run.
    void Run(const std::string& source)
    {
        const SQInteger top = sq_gettop(vm_);
        ASSERT_TRUE(SQ_SUCCEEDED(
            sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue)));
        sq_pushroottable(vm_);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm_, 1, SQFalse, SQTrue)));
        sq_settop(vm_, top);
    }

    Sqrat::Object Evaluate(const std::string& expression)
    {
        const std::string source = "return " + expression + ";";
        const SQInteger top = sq_gettop(vm_);
        sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue);
        sq_pushroottable(vm_);
        // Passing SQTrue keeps the return value on the stack, so FromStack can read it at -1
        // before the settop below drops it.
        sq_call(vm_, 1, SQTrue, SQTrue);
        Sqrat::Object value = Sqrat::Object::FromStack(vm_, -1);
        sq_settop(vm_, top);
        return value;
    }

    // The error message the statement raises, or "" when it runs.
    std::string ErrorOf(const std::string& source)
    {
        const SQInteger top = sq_gettop(vm_);
        std::string message;
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
            sq_settop(vm_, top);
            return "compile error";
        }
        sq_pushroottable(vm_);
        // The last argument is SQFalse, so the error handler is not called and the failure is only
        // read back through sq_getlasterror, which pushes the error value.
        if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQFalse))) {
            sq_getlasterror(vm_);
            const SQChar* text = nullptr;
            // An error value that is not a string, such as a thrown integer, comes back as
            // "error".
            message = SQ_SUCCEEDED(sq_getstring(vm_, -1, &text)) ? text : "error";
        }
        sq_settop(vm_, top);
        return message;
    }

    SQInteger Integer(const std::string& expression)
    {
        const Sqrat::Object value = Evaluate(expression);
        // Any result that is not an integer gives -1; for example, Integer("1.5") and
        // Integer("null") both return -1.
        return value.GetType() == OT_INTEGER ? value.GetObject()._unVal.nInteger : -1;
    }

private:
    HSQUIRRELVM vm_;
    Sqrat::Table orrery_;
};
