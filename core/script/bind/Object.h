#pragma once

#include <squirrel.h>

#include <memory>
#include <string>

namespace Sqrat {

// A counted reference to any script value. Copies add a reference; destruction releases it. Once
// the machine has closed the handle is left alone (nothing is released, calls fail).
class Object {
public:
    Object();
    // References o on v's machine (a null object stays unreferenced).
    Object(HSQOBJECT o, HSQUIRRELVM v);
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    virtual ~Object();

    // The value at idx of v's stack.
    static Object FromStack(HSQUIRRELVM v, SQInteger idx);

    bool IsNull() const { return sq_isnull(obj_); }
    SQObjectType GetType() const { return obj_._type; }
    // False once the machine the handle belongs to has closed.
    bool IsMachineAlive() const;

    HSQOBJECT& GetObject() { return obj_; }
    const HSQOBJECT& GetObject() const { return obj_; }
    HSQUIRRELVM& GetVM() { return vm_; }
    HSQUIRRELVM GetVM() const { return vm_; }

    // Releases the reference and becomes null.
    virtual void Release();
    // Becomes null without releasing the reference: for handles whose machine is about to close
    // (the system's release hooks after it has been released).
    void Forget();

    // The value stored under name (through delegates), or a null object.
    Object GetSlot(const char* name) const;
    // The value as T, converted as a bound function's argument would be; throws Sqrat::Exception.
    template <class T>
    T Cast() const;

    // Pushes the value onto v's stack.
    void Push(HSQUIRRELVM v) const { sq_pushobject(v, obj_); }

protected:
    HSQUIRRELVM vm_ = nullptr;
    HSQOBJECT obj_;
    std::weak_ptr<void> life_;
};

}  // namespace Sqrat
