#pragma once

#include <squirrel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Sqrat::detail {

class MachineData;

// Reads its arguments from the stack (the `this` value at 1, arguments from 2), pushes its result
// and answers 1, or 0 for no result. May throw; DispatchOverloads turns that into a script error.
using Invoker = std::function<SQInteger(HSQUIRRELVM)>;

// Argument count of an invoker that takes any number of arguments (a raw native function).
inline constexpr SQInteger kAnyArity = -1;

// The functions bound under one name, chosen by the number of script arguments after `this`.
// A count that none takes raises wrongCount ("wrong number of parameters" unless the binding
// names another text).
class OverloadSet {
public:
    explicit OverloadSet(MachineData* machine, std::string wrongCount = std::string());

    // Replaces the invoker of the same argument count, or adds one.
    void Add(SQInteger arity, Invoker invoker);
    void Clear() { entries_.clear(); }
    const Invoker* Find(SQInteger arity) const;
    MachineData* Machine() const { return machine_; }
    const std::string& WrongCount() const { return wrongCount_; }
    void SetWrongCount(std::string text);
    // A class's constructors: they give the instance at 1 its object, once. Called on an instance
    // that already has one (the engine may hold it), the set raises kAlreadyConstructed instead.
    void ConstructOnce() { constructOnce_ = true; }
    bool ConstructsOnce() const { return constructOnce_; }

private:
    struct Entry {
        SQInteger arity;
        Invoker invoker;
    };
    MachineData* machine_;
    std::string wrongCount_;
    bool constructOnce_ = false;
    std::vector<Entry> entries_;
};

// Pushes a native closure that calls the member of `set` matching the argument count, or raises
// the set's wrong-count text. The closure keeps the set alive.
void PushOverloadClosure(HSQUIRRELVM v, std::shared_ptr<OverloadSet> set, const char* name);

// Runs invoker and turns whatever it throws, and any error left pending on the machine, into a
// script error. Nothing native crosses the Squirrel C API.
SQInteger GuardedCall(HSQUIRRELVM v, MachineData* machine, const Invoker& invoker);

}  // namespace Sqrat::detail
