#pragma once

#include <squirrel.h>

#include <memory>

namespace Orrery {

class ISystem;

// Base of every script-visible engine object. It holds the system by shared reference, so the
// system outlives every engine object, even after the system has been released.
class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();

    // The last step of every engine object's constructor: finds the system on v's service list
    // and keeps a shared reference to it. Throws Sqrat::Exception when none is registered (a
    // script constructor then fails with a script error).
    void AttachSystem(HSQUIRRELVM v);

    const std::shared_ptr<ISystem>& GetSystem() const { return system; }

protected:
    std::shared_ptr<ISystem> system;
};

}  // namespace Orrery
