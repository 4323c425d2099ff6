#pragma once

#include <squirrel.h>

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace Sqrat::detail {

struct ClassData;

// The binding state of one script machine and its coroutine threads: the class data of every
// class registered on it, and a token that expires when the machine closes. It is anchored in the
// machine's registry table, so it lives exactly until the machine is closed.
class MachineData {
public:
    MachineData(const MachineData&) = delete;
    MachineData& operator=(const MachineData&) = delete;
    ~MachineData();

    // The data of v's machine, created on first use. Create it from the root machine (the
    // script host does, in CreateScriptVM), since handles are kept against that machine.
    static MachineData& Get(HSQUIRRELVM v);
    // Null when nothing has been bound on v's machine yet.
    static MachineData* Find(HSQUIRRELVM v);

    HSQUIRRELVM Root() const { return root_; }
    // Expires when the machine closes; handles test it before touching the machine.
    std::weak_ptr<void> LifeToken() const { return life_; }

    ClassData* FindClass(std::type_index type) const;
    ClassData* FindClassByTag(SQUserPointer tag) const;
    ClassData& AddClass(std::unique_ptr<ClassData> data);

    // An error a bound function leaves pending (Sqrat::Error::Throw); raised when it returns.
    void SetPendingError(std::string text);
    bool TakePendingError(std::string& text);
    bool HasPendingError() const { return hasPendingError_; }
    const std::string& PendingError() const { return pendingError_; }
    void ClearPendingError();

    // What the error recorders (ErrorRecord.h) saw of the last failure.
    void SetErrorCallStack(std::string message, std::string text)
    {
        errorMessage_ = std::move(message);
        errorCallStack_ = std::move(text);
    }
    // The stack recorded for the error with this message; empty when the last one recorded was
    // another error's (caught by a script, say).
    std::string TakeErrorCallStack(const std::string& message)
    {
        std::string text = std::exchange(errorCallStack_, std::string());
        return std::exchange(errorMessage_, std::string()) == message ? text : std::string();
    }
    void SetCompileErrorPlace(std::string text) { compileErrorPlace_ = std::move(text); }
    std::string TakeCompileErrorPlace() { return std::exchange(compileErrorPlace_, std::string()); }

private:
    explicit MachineData(HSQUIRRELVM root);
    static SQInteger ReleaseHook(SQUserPointer data, SQInteger size);

    HSQUIRRELVM root_;
    std::shared_ptr<int> life_;
    std::unordered_map<std::type_index, std::unique_ptr<ClassData>> classes_;
    std::unordered_map<SQUserPointer, ClassData*> classesByTag_;
    bool hasPendingError_ = false;
    std::string pendingError_;
    std::string errorMessage_;
    std::string errorCallStack_;
    std::string compileErrorPlace_;
};

}  // namespace Sqrat::detail
