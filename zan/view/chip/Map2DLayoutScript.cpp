// The script classes of tile maps: "Zan::Map2DLayout" (also the root global "Map2DLayout") and
// "Zan::ChipLayout". A tile instance names its layout weakly and its index: it reads whatever
// tile sorts there, and raises a script error once the layout is gone or the index is out of
// range.

#include <cmath>

#include "zan/core/script/FlexibleClass.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/core/document/Layer.h"

namespace Zan {

namespace {

struct TileReference {
    std::weak_ptr<char> alive;
    Map2DLayout* layout = nullptr;
    std::int32_t index = 0;
};

ChipLayout& TileOf(HSQUIRRELVM v)
{
    TileReference* reference = Sqrat::GetInstance<TileReference>(v, 1);
    if (reference == nullptr)
        throw Sqrat::Exception("this function isn't static");
    ChipLayout* tile = reference->alive.expired() ? nullptr : reference->layout->GetChipLayout(reference->index);
    if (tile == nullptr)
        throw Sqrat::Exception("the tile is gone");
    return *tile;
}

template <class V>
void TileVar(Sqrat::detail::ClassData& data, const char* name, V ChipLayout::*field)
{
    data.getters[name] = [field](HSQUIRRELVM v) -> SQInteger {
        Sqrat::PushVar(v, TileOf(v).*field);
        return 1;
    };
    data.setters[name] = [field](HSQUIRRELVM v) -> SQInteger {
        ChipLayout& tile = TileOf(v);
        tile.*field = Sqrat::GetVar<V>(v, 3);
        return 0;
    };
}

}  // namespace

HRESULT Map2DLayout::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        SqratEx::FlexibleClass<TileReference> tile(v, "Zan::ChipLayout");
        Sqrat::detail::ClassData& data = tile.Data();
        TileVar(data, "chipID", &ChipLayout::chipID);
        TileVar(data, "left", &ChipLayout::left);
        TileVar(data, "top", &ChipLayout::top);
        TileVar(data, "layoutID", &ChipLayout::layoutID);
        TileVar(data, "visible", &ChipLayout::visible);
        TileVar(data, "alpha", &ChipLayout::alpha);
        TileVar(data, "renderLeft", &ChipLayout::renderLeft);
        TileVar(data, "renderTop", &ChipLayout::renderTop);
        TileVar(data, "f_top", &ChipLayout::f_top);
        TileVar(data, "f_left", &ChipLayout::f_left);
        // Writing f_left also moves the tile: left takes the value truncated toward zero.
        data.setters["f_left"] = [](HSQUIRRELVM vm) -> SQInteger {
            ChipLayout& chip = TileOf(vm);
            const float value = Sqrat::GetVar<float>(vm, 3);
            chip.f_left = value;
            chip.left = std::isfinite(value) && std::fabs(value) < 2147483648.0f ? static_cast<std::int32_t>(value) : 0;
            return 0;
        };

        SqratEx::FlexibleClass<Map2DLayout> map(v, "Zan::Map2DLayout");
        map.Func("PreArrangement", [](Map2DLayout& self) { return static_cast<std::int32_t>(self.PreArrangement()); })
            .Func("GetChipByPosition", &Map2DLayout::GetChipByPosition)
            .Func("SetChipRect", &Map2DLayout::SetChipRect)
            .Func("SetChipLayout", &Map2DLayout::SetChipLayout)
            .Func("GetChipLayout",
                  [](Map2DLayout& self, std::int32_t index) -> std::shared_ptr<TileReference> {
                      if (self.GetChipLayout(index) == nullptr)
                          return nullptr;
                      return std::make_shared<TileReference>(TileReference{self.life.Watch(), &self, index});
                  })
            .Func("SetChipID", &Map2DLayout::SetChipID)
            .Func("GetChipID", &Map2DLayout::GetChipID)
            .Var("layerType", &Map2DLayout::layerType)
            .Var("maxChipWidth", &Map2DLayout::maxChipWidth)
            .Var("maxChipHeight", &Map2DLayout::maxChipHeight)
            .Var("mapChipLeft", &Map2DLayout::mapChipLeft)
            .Var("mapChipRight", &Map2DLayout::mapChipRight)
            .Var("mapChipTop", &Map2DLayout::mapChipTop)
            .Var("mapChipBottom", &Map2DLayout::mapChipBottom)
            .Var("blend", &Map2DLayout::blend)
            .Var("textureFilter", &Map2DLayout::textureFilter)
            .Var("alpha", &Map2DLayout::alpha)
            .Var("scale", &Map2DLayout::scale)
            .Prop("right", [](Map2DLayout& self) { return self.GetRight(); })
            .Prop("left", [](Map2DLayout& self) { return self.GetLeft(); })
            .Prop("chipCount", [](Map2DLayout& self) { return self.GetChipCount(); });
        Sqrat::RootTable(v).Bind("Map2DLayout", map);
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Map2DLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ShowThroughOwner(*owner, instance_, this);
    owner->alpha = &alpha;
    owner->blend = &blend;
    return S_OK;
}

}  // namespace Zan
