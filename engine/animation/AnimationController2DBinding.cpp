/*
 * Registers AnimationController2D and three derived controllers as script classes through Sqrat,
 * each allocated from a shared pool and given the common controller names by
 * BindController2DNames, plus its own fields. It also turns script values into a D3DX matrix or an
 * animation set. Each derived registration first declares the base class, because a derived class
 * is declared against it.
 */
#include "engine/animation/AnimationControllerStencil.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/AnimationControllerTrim.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/Controller2DScriptNames.h"
#include "engine/animation/ControllerOf.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

D3DXMATRIX ScriptMatrixOf(HSQUIRRELVM v, const HSQOBJECT& value)
{
    // The stack top is saved so the pushed value is popped before returning or throwing.
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value);
    const D3DMATRIX* matrix = Sqrat::GetInstance<D3DXMATRIX>(v, -1);
    // A D3DXMATRIX instance is tried first, then a plain D3DMATRIX.
    if (matrix == nullptr)
        matrix = Sqrat::GetInstance<D3DMATRIX>(v, -1);
    sq_settop(v, top);
    if (matrix == nullptr)
        throw Sqrat::Exception("wrong type (Matrix or D3DMatrix expected)");
    // The result is returned by value, so the caller holds its own matrix.
    return D3DXMATRIX(*matrix);
}

std::shared_ptr<AnimationSet2D> ScriptSetOf(const Sqrat::Object& value)
{
    return SharedInstanceOf<AnimationSet2D, AnimationSet2D>(value.GetVM(), value.GetObject());
}

namespace {

// The derived classes come first in the class list: their base class must exist before them.
void MakeBaseClass(HSQUIRRELVM v)
{
    // Declares the class under its script name without binding any members.
    Sqrat::Class<AnimationController2D, Sqrat::SharedPoolAllocator<AnimationController2D>> base(
        v, "AnimationController2D");
}

}  // namespace

void AnimationController2D::RegisterScript(Sqrat::Table& table)
{
    using C = AnimationController2D;
    // The full base registration, with every shared controller name.
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> controller(table.GetVM(), "AnimationController2D");
    BindController2DNames(controller);
    table.Bind("AnimationController2D", controller);
}

void AnimationControllerTrail::RegisterScript(Sqrat::Table& table)
{
    MakeBaseClass(table.GetVM());
    using C = AnimationControllerTrail;
    Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> controller(table.GetVM(),
                                                                                            "AnimationControllerTrail");
    BindController2DNames(controller);
    // The script names length and width map straight to the trail's fields.
    controller.Var("length", &C::length).Var("width", &C::width);
    table.Bind("AnimationControllerTrail", controller);
}

void AnimationControllerTrim::RegisterScript(Sqrat::Table& table)
{
    MakeBaseClass(table.GetVM());
    using C = AnimationControllerTrim;
    Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> controller(table.GetVM(),
                                                                                            "AnimationControllerTrim");
    BindController2DNames(controller);
    // The script uses center_x and center_y for the members centerX and centerY.
    controller.Var("left", &C::left)
        .Var("top", &C::top)
        .Var("width", &C::width)
        .Var("height", &C::height)
        .Var("center_x", &C::centerX)
        .Var("center_y", &C::centerY);
    table.Bind("AnimationControllerTrim", controller);
}

void AnimationControllerStencil::RegisterScript(Sqrat::Table& table)
{
    MakeBaseClass(table.GetVM());
    using C = AnimationControllerStencil;
    Sqrat::DerivedClass<C, AnimationController2D, Sqrat::SharedPoolAllocator<C>> controller(
        table.GetVM(), "AnimationControllerStencil");
    BindController2DNames(controller);
    // Set only: reads give null. An actor or a controller becomes the target, anything else clears it.
    controller
        .Prop(
            "stencil", [](C&) { return Sqrat::Object(); },
            [](C& self, const Sqrat::Object& value) { self.target = GetControllerOf(value); })
        .Var("is_write", &C::write);
    table.Bind("AnimationControllerStencil", controller);
}

}  // namespace Orrery
