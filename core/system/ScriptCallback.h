#pragma once

#include "core/system/Object.h"
#include "core/script/bind/Object.h"
#include "core/system/ISystem.h"

#include <utility>

namespace Orrery {

// A script value (a closure or a table) kept by an engine object. Before the value goes, the
// holder hands it back through its owner's system (DetachScriptObject), so a holder destroyed
// after the system was released, or while the machine closes, touches no machine.
// Scripts assign it like any value (bind it with Var): copies and assignments carry the value
// only, never the owner, so only the member an owner made hands back. Game thread only.
class ScriptCallback : public Sqrat::Object {
public:
    // A member of owner. The owner's system is read when the value goes, so it may be attached
    // after the holder is built (members are built before the owner's constructor runs).
    explicit ScriptCallback(const Orrery::Object& owner) : owner_(&owner) {}
    // A value without owner, as a script argument is read.
    ScriptCallback(const Sqrat::Object& value) : Sqrat::Object(value) {}
    ScriptCallback(const ScriptCallback& other) : Sqrat::Object(other) {}
    ~ScriptCallback() override { HandBack(); }

    ScriptCallback& operator=(const ScriptCallback& other)
    {
        return *this = static_cast<const Sqrat::Object&>(other);
    }
    ScriptCallback& operator=(const Sqrat::Object& value)
    {
        Sqrat::Object copy(value);
        HandBack();
        Sqrat::Object::operator=(std::move(copy));
        return *this;
    }

    // Gives the value back and becomes null.
    void Release() override
    {
        HandBack();
        Sqrat::Object::Release();
    }

private:
    void HandBack()
    {
        if (owner_ != nullptr && owner_->GetSystem())
            owner_->GetSystem()->DetachScriptObject(*this);
    }

    const Orrery::Object* owner_ = nullptr;
};

}  // namespace Orrery
