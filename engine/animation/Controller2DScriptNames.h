#pragma once

// The script names controller classes share, bound on each class C itself so that each reaches
// its own operations. Game thread (registration).

#include <memory>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {

// The matrix of a Matrix or D3DMatrix instance; throws a script error for anything else.
D3DXMATRIX ScriptMatrixOf(HSQUIRRELVM v, const HSQOBJECT& value);

// The set of an AnimationSet2D instance; empty for anything else.
std::shared_ptr<AnimationSet2D> ScriptSetOf(const Sqrat::Object& value);

// The names every controller class shares (no "Init", no "frame_total"), bound on class C.
template <class C, class A>
void BindControllerNames(Sqrat::Class<C, A>& controller)
{
    controller
        .Func("ConnectRenderSlot", [](C& self, const std::shared_ptr<Renderer::CommandSlot>& slot,
                                      std::int32_t order) { self.ConnectRenderSlot(slot, order); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("SetWorldTransform",
              [](C& self, HSQUIRRELVM vm, HSQOBJECT m) {
                  const D3DXMATRIX matrix = ScriptMatrixOf(vm, m);
                  self.SetWorldTransform(&matrix);
              })
        .Func("SetMotion", [](C& self, std::int32_t m, std::int32_t t) { return self.SetMotion(m, t); })
        .Func("SetTake", [](C& self, std::int32_t t) { return self.SetTake(t); })
        .Func("SetKeyFrame", [](C& self, std::int32_t i) { return self.SetKeyFrame(i); })
        .Prop("frame", [](C& self) { return self.GetFrame(); }, [](C& self, std::int32_t f) { self.SetFrame(f); })
        .Prop("speed", [](C& self) { return self.GetSpeed(); }, [](C& self, std::int32_t s) { self.SetSpeed(s); })
        .Prop("red", [](C& self) { return self.GetRed(); }, [](C& self, float x) { self.SetRed(x); })
        .Prop("green", [](C& self) { return self.GetGreen(); }, [](C& self, float x) { self.SetGreen(x); })
        .Prop("blue", [](C& self) { return self.GetBlue(); }, [](C& self, float x) { self.SetBlue(x); })
        .Prop("alpha", [](C& self) { return self.GetAlpha(); }, [](C& self, float x) { self.SetAlpha(x); })
        .Prop("filter", [](C& self) { return self.GetFilter(); }, [](C& self, std::int32_t f) { self.SetFilter(f); })
        .Var("motion", &AnimationControllerBase::motion)
        .Var("keyTake", &AnimationControllerBase::keyTake)
        .Var("keyFrame", &AnimationControllerBase::keyFrame);
}

template <class C, class A>
void BindController2DNames(Sqrat::Class<C, A>& controller)
{
    controller.Func("Init", [](C& self, const Sqrat::Object& set) { self.Init(ScriptSetOf(set)); })
        .Prop("frame_total", [](C& self) { return self.GetFrameTotal(); });
    BindControllerNames(controller);
}

}  // namespace Orrery
