#pragma once

// How the layout library's classes reach scripts. Every script-visible class is registered with
// a FlexibleClass; registration may run any number of times on a machine (the class and its
// per-machine data are made once and live until the machine closes) and never leaves values on
// the script stack. Resource classes use ZanResourceAllocator: an instance made from a resource
// by value shares the resource's self handle; one made from a pointer keeps nothing alive.
// Game thread only (the thread that runs the scripts).

#include "core/script/bind/Sqrat.h"

#include <squirrel.h>

#include <string>

namespace Zan::SqratEx {

// The stack top of a machine when a registration starts.
class CaptureBaseTop {
public:
    explicit CaptureBaseTop(HSQUIRRELVM v) : top_(sq_gettop(v)) {}
    SQInteger CapturedTop() const { return top_; }

private:
    SQInteger top_;
};

template <class C, class A = Sqrat::NoConstructor<C>>
class FlexibleClass : public CaptureBaseTop, public Sqrat::Class<C, A> {
public:
    FlexibleClass(HSQUIRRELVM v, const std::string& name) : CaptureBaseTop(v), Sqrat::Class<C, A>(v, name)
    {
        // The class data is anchored with the machine already; only the stack is put back.
        if (sq_gettop(v) > CapturedTop())
            sq_settop(v, CapturedTop());
    }
};

// The same for a class whose script base class B is registered already.
template <class C, class B, class A = Sqrat::NoConstructor<C>>
class FlexibleDerivedClass : public CaptureBaseTop, public Sqrat::DerivedClass<C, B, A> {
public:
    FlexibleDerivedClass(HSQUIRRELVM v, const std::string& name)
        : CaptureBaseTop(v), Sqrat::DerivedClass<C, B, A>(v, name)
    {
        if (sq_gettop(v) > CapturedTop())
            sq_settop(v, CapturedTop());
    }
};

// A reference to one script class instance (null until one is assigned).
class Instance : public Sqrat::Object {
public:
    using Sqrat::Object::Object;
    Instance() = default;
    Instance(const Sqrat::Object& object) : Sqrat::Object(object) {}
};

// A new, empty table on the machine.
class TableEx : public Sqrat::Table {
public:
    explicit TableEx(HSQUIRRELVM v) : Sqrat::Table(v) {}
};

}  // namespace Zan::SqratEx
