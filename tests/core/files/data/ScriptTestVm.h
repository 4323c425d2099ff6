#pragma once

#include <squirrel.h>

#include <string>
#include <vector>

// A bare script machine for tests: evaluates expressions into held objects and prints values
// in a canonical form (table slots sorted) so that whole tables compare as strings.
class ScriptTestVm {
public:
    explicit ScriptTestVm(SQInteger stackSize = 1024);
    ~ScriptTestVm();
    ScriptTestVm(const ScriptTestVm&) = delete;
    ScriptTestVm& operator=(const ScriptTestVm&) = delete;

    HSQUIRRELVM Vm() const { return vm_; }
    // The value of "return <expression>"; held until the machine closes. Null on a script error.
    HSQOBJECT Eval(const std::string& expression);
    std::string Dump(const HSQOBJECT& object);
    std::string DumpExpression(const std::string& expression) { return Dump(Eval(expression)); }

private:
    std::string DumpTop();

    HSQUIRRELVM vm_;
    std::vector<HSQOBJECT> held_;
};
