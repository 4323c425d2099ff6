#pragma once

// The binding of C++ functions and classes into Squirrel machines.
//
// Registering a class (here on the "orrery" table; any table works):
//
//     Sqrat::Class<Vector3> vector(vm, "Vector3");          // DefaultAllocator: scripts may construct
//     vector.Var("x", &Vector3::x)                          // read-write field, through _get/_set
//           .Prop("length", &Vector3::Length)               // read-only property
//           .Func("Mul", &Vector3::Mul)                     // method, exact argument count
//           .Func("_add", &Vector3::Add)                    // returns a new Vector3 instance
//           .StaticFunc("Zero", &MakeZero);                 // no `this`
//     Sqrat::DerivedClass<IndexVector3, Vector3> indexed(vm, "IndexVector3");
//     table.Bind("Vector3", vector).Bind("IndexVector3", indexed);
//
//     Sqrat::Class<Actor2D, Sqrat::SharedPoolAllocator<Actor2D>> actor(vm, "Actor2D");
//     actor.Overload("Warp", &WarpXY).Overload("Warp", &WarpXYZ);  // chosen by argument count
//     actor.Prop("speed", &Actor2D::GetSpeed, &Actor2D::SetSpeed)  // may be added at any time
//          .Func("Hit", [](Actor2D& self, int power) { ... });     // callables taking the instance
//
// A pooled class constructible from HSQUIRRELVM gets the constructing machine (so its
// constructor can end with Orrery::Object::AttachSystem); engine code makes its objects of the
// class with SharedPoolAllocator<T>::Make(vm, ...). Other allocator policies: see Allocator.h.
// A first parameter HSQUIRRELVM receives the calling machine (no script argument); a parameter
// type with `static T FromScript(HSQUIRRELVM, SQInteger)` reads itself; std::optional results
// push null when empty. Engine objects reach scripts with PushVar(vm, std::shared_ptr<T>)
// (shared), PushVar(vm, T*) (keeps nothing alive) or SharedPoolAllocator<T>::Copy. Read instances
// with GetInstance<T>(vm, idx) / GetSharedInstance<T>, never a bound instance's user pointer.
// Class data is per machine: register classes again on every machine. Table functions: Func
// (exact count; a third argument names the wrong-count text), Overloads (one name, several
// counts), FuncIgnoringArguments, SquirrelFunc (a raw native: only for optional arguments or
// metamethods). Errors: bound functions throw Sqrat::Exception or use Error::Throw; raw natives
// return Sqrat::RaiseError(v, text), the one place errors reach the machine (Error.h).

#include "core/script/bind/Allocator.h"
#include "core/script/bind/Class.h"
#include "core/script/bind/Convert.h"
#include "core/script/bind/Error.h"
#include "core/script/bind/SharedPoolAllocator.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/Function.h"
#include "core/script/bind/Object.h"
#include "core/script/bind/Table.h"
