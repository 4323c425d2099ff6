#pragma once

#include "core/system/Object.h"
#include "core/script/bind/Function.h"
#include "core/system/ISystem.h"

#include <utility>

namespace Orrery {

// A script function (closure and environment) kept by an engine object: ScriptCallback's twin
// for Sqrat::Function, handing both references back through DetachScriptFunction before they
// go. Copies and assignments carry the function only, never the owner. Game thread only.
class ScriptFunctionCallback : public Sqrat::Function {
public:
    explicit ScriptFunctionCallback(const Orrery::Object& owner) : owner_(&owner) {}
    ScriptFunctionCallback(const Sqrat::Function& function) : Sqrat::Function(function) {}
    ScriptFunctionCallback(const ScriptFunctionCallback& other) : Sqrat::Function(other) {}
    ~ScriptFunctionCallback() { HandBack(); }

    ScriptFunctionCallback& operator=(const ScriptFunctionCallback& other)
    {
        return *this = static_cast<const Sqrat::Function&>(other);
    }
    ScriptFunctionCallback& operator=(const Sqrat::Function& function)
    {
        Sqrat::Function copy(function);
        HandBack();
        Sqrat::Function::operator=(std::move(copy));
        return *this;
    }

    // Gives the function back and becomes null.
    void Release()
    {
        HandBack();
        Sqrat::Function::Release();
    }

private:
    void HandBack()
    {
        if (owner_ != nullptr && owner_->GetSystem())
            owner_->GetSystem()->DetachScriptFunction(*this);
    }

    const Orrery::Object* owner_ = nullptr;
};

}  // namespace Orrery
