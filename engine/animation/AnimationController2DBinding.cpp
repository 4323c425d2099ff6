#include "app/script/bind/Sqrat.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/render/CommandSlot.h"
#include "engine/script/SharedInstanceOf.h"

namespace Orrery {

namespace {

// The matrix of a Matrix or D3DMatrix instance; throws a script error for anything else.
D3DXMATRIX MatrixOf(HSQUIRRELVM v, const HSQOBJECT& value)
{
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value);
    const D3DMATRIX* matrix = Sqrat::GetInstance<D3DXMATRIX>(v, -1);
    if (matrix == nullptr)
        matrix = Sqrat::GetInstance<D3DMATRIX>(v, -1);
    sq_settop(v, top);
    if (matrix == nullptr)
        throw Sqrat::Exception("wrong type (Matrix or D3DMatrix expected)");
    return D3DXMATRIX(*matrix);
}

std::shared_ptr<AnimationSet2D> SetOf(const Sqrat::Object& value)
{
    return SharedInstanceOf<AnimationSet2D, AnimationSet2D>(value.GetVM(), value.GetObject());
}

}  // namespace

std::shared_ptr<AnimationControllerBase> GetControllerOf(const Sqrat::Object& value)
{
    // Actor instances answer once actors exist; controller instances answer now.
    return SharedInstanceOf<AnimationControllerBase, AnimationController2D>(value.GetVM(), value.GetObject());
}

void AnimationController2D::RegisterScript(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    using C = AnimationController2D;
    Sqrat::Class<C, Sqrat::SharedPoolAllocator<C>> controller(v, "AnimationController2D");
    controller.Func("Init", [](C& self, const Sqrat::Object& set) { self.Init(SetOf(set)); })
        .Func("ConnectRenderSlot", [](C& self, const std::shared_ptr<Renderer::CommandSlot>& slot,
                                      std::int32_t order) { self.ConnectRenderSlot(slot, order); })
        .Func("Update", [](C& self) { self.Update(); })
        .Func("SetWorldTransform",
              [](C& self, HSQUIRRELVM vm, HSQOBJECT m) {
                  const D3DXMATRIX matrix = MatrixOf(vm, m);
                  self.SetWorldTransform(&matrix);
              })
        .Func("SetMotion", [](C& self, std::int32_t m, std::int32_t t) { return self.SetMotion(m, t); })
        .Func("SetTake", [](C& self, std::int32_t t) { return self.SetTake(t); })
        .Func("SetKeyFrame", [](C& self, std::int32_t i) { return self.SetKeyFrame(i); })
        .Prop("frame_total", [](C& self) { return self.GetFrameTotal(); })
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
    table.Bind("AnimationController2D", controller);
}

}  // namespace Orrery
