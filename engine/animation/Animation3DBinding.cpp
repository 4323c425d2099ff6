/*
 * Binds AnimationSet3D and AnimationController3D to scripts. Set loads check both names with
 * IsRefusedName before any path is built. A refused Load returns false, and a refused
 * LoadBackground hands its callback to RefuseBackgroundLoad instead of starting a load. The node
 * queries write a named mesh or take node's matrix into a Matrix or D3DMatrix instance the caller
 * passes, through OutputMatrix, which restores the VM stack before returning or throwing.
 */
#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationController3D.h"
#include "engine/animation/AnimationSet3D.h"
#include "engine/animation/Controller2DScriptNames.h"
#include "engine/animation/RefusedLoad.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

namespace {

// The matrix a Matrix or D3DMatrix instance holds, to write into; throws a script error for
// anything else.
D3DMATRIX& OutputMatrix(HSQUIRRELVM v, const HSQOBJECT& value)
{
    // Saves the stack top so the pushed value is popped whether or not a matrix is found, and
    // before any throw.
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value);
    // D3DXMATRIX is tried first, then D3DMATRIX; the reference returned points into the script
    // instance itself.
    D3DMATRIX* matrix = Sqrat::GetInstance<D3DXMATRIX>(v, -1);
    if (matrix == nullptr)
        matrix = Sqrat::GetInstance<D3DMATRIX>(v, -1);
    sq_settop(v, top);
    if (matrix == nullptr)
        throw Sqrat::Exception("wrong type (Matrix or D3DMatrix expected)");
    return *matrix;
}

}  // namespace

void AnimationSet3D::RegisterScript(Sqrat::Table& table)
{
    using C = AnimationSet3D;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> set(table.GetVM(), "AnimationSet3D");
    set.Func("Clear", [](C& self) { self.Clear(); })
        .Func("Load", [](C& self, std::int32_t motion, const Sqrat::Object& mesh, const Sqrat::Object& take) {
            // Short-circuits, so a refused name returns false without building either PathArgument
            // or loading anything.
            return !IsRefusedName(mesh) && !IsRefusedName(take) &&
                   self.Load(motion, PathArgument(mesh), PathArgument(take));
        })
        .Func("LoadBackground", [](C& self, std::int32_t motion, const Sqrat::Object& mesh, const Sqrat::Object& take,
                                   const Sqrat::Object& callback) {
            // A refused name never starts a load; the callback is still answered.
            if (IsRefusedName(mesh) || IsRefusedName(take))
                RefuseBackgroundLoad(self, callback);
            else
                self.LoadBackground(motion, PathArgument(mesh), PathArgument(take), callback);
        });
    table.Bind("AnimationSet3D", set);
}

void AnimationController3D::RegisterScript(Sqrat::Table& table)
{
    using C = AnimationController3D;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> controller(table.GetVM(), "AnimationController3D");
    controller
        .Func("SetAnimationSet", [](C& self, const std::shared_ptr<AnimationSet3D>& set) { self.SetAnimationSet(set); })
        .Func("GetMeshNodeMatrix",
              [](C& self, HSQUIRRELVM vm, const std::string& name, HSQOBJECT out) {
                  // The output is checked before the lookup, so a wrong output type throws even
                  // when no node has that name; an unknown name leaves the matrix as it was.
                  D3DMATRIX& target = OutputMatrix(vm, out);
                  if (GX4::MeshPlayerNode* node = self.MeshPlayer().FindNode(name.c_str()))
                      target = node->matrix;
              })
        .Func("GetTakeNodeMatrix",
              [](C& self, HSQUIRRELVM vm, const std::string& name, HSQOBJECT out) {
                  D3DMATRIX& target = OutputMatrix(vm, out);
                  if (GX4::TakePlayerNode* node = self.TakePlayer().FindNode(name.c_str()))
                      target = node->matrix;
              })
        .Func("SortVertexNodeByName", [](C& self) { self.MeshPlayer().SortVertexNodeByName(); })
        .Func("SortVertexNodeByMatrix",
              [](C& self, HSQUIRRELVM vm, HSQOBJECT view) {
                  // Converted into a local so the pointer stays valid for the whole sort.
                  const D3DXMATRIX matrix = ScriptMatrixOf(vm, view);
                  self.MeshPlayer().SortVertexNodeByMatrix(&matrix);
              })
        .Func("SetMaterialByName", [](C& self, const std::string& name, const Sqrat::Object& source) {
            // Anything but a 2D controller changes nothing.
            std::shared_ptr<AnimationController2D> material =
                SharedInstanceOf<AnimationController2D, AnimationController2D>(source.GetVM(), source.GetObject());
            self.SetMaterialByName(name, material);
        });
    BindControllerNames(controller);
    table.Bind("AnimationController3D", controller);
}

}  // namespace Orrery
