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

// alive watches the layout's life token; the raw layout pointer is only used while that token
// still exists.
struct TileReference {
    std::weak_ptr<char> alive;
    Map2DLayout* layout = nullptr;
    std::int32_t index = 0;
};

ChipLayout& TileOf(TileReference& reference)
{
    // The expiry check comes first so a destroyed layout is never dereferenced; an out-of-range
    // index makes GetChipLayout return null and raises the same error.
    ChipLayout* tile = reference.alive.expired() ? nullptr : reference.layout->GetChipLayout(reference.index);
    if (tile == nullptr)
        throw Sqrat::Exception("the tile is gone");
    return *tile;
}

// A field of the tile the reference names; a write finds the tile before it reads the value.
template <class Bound, class V>
void TileVar(Bound& tile, const char* name, V ChipLayout::*field)
{
    tile.Prop(
        name, [field](TileReference& self) { return TileOf(self).*field; },
        [field](TileReference& self, const Sqrat::Object& value) {
            ChipLayout& chip = TileOf(self);
            chip.*field = value.Cast<V>();
        });
}

}  // namespace

// Registers both classes in the given machine; any Sqrat exception thrown during registration
// turns into E_FAIL.
HRESULT Map2DLayout::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        // The tile class is registered before the map class because the map's GetChipLayout
        // returns tile instances.
        SqratEx::FlexibleClass<TileReference> tile(v, "Zan::ChipLayout");
        TileVar(tile, "chipID", &ChipLayout::chipID);
        TileVar(tile, "left", &ChipLayout::left);
        TileVar(tile, "top", &ChipLayout::top);
        TileVar(tile, "layoutID", &ChipLayout::layoutID);
        TileVar(tile, "visible", &ChipLayout::visible);
        TileVar(tile, "alpha", &ChipLayout::alpha);
        TileVar(tile, "renderLeft", &ChipLayout::renderLeft);
        TileVar(tile, "renderTop", &ChipLayout::renderTop);
        TileVar(tile, "f_top", &ChipLayout::f_top);
        // Writing f_left also moves the tile: left takes the value truncated toward zero.
        tile.Prop(
            "f_left", [](TileReference& self) { return TileOf(self).f_left; },
            [](TileReference& self, const Sqrat::Object& value) {
                ChipLayout& chip = TileOf(self);
                const float left = value.Cast<float>();
                chip.f_left = left;
                // Examples: 12.7 gives left 12 and -3.9 gives -3, while NaN or 3e9 gives 0, which
                // keeps the cast in range.
                chip.left = std::isfinite(left) && std::fabs(left) < 2147483648.0f ? static_cast<std::int32_t>(left) : 0;
            });

        SqratEx::FlexibleClass<Map2DLayout> map(v, "Zan::Map2DLayout");
        map.Func("PreArrangement", [](Map2DLayout& self) { return static_cast<std::int32_t>(self.PreArrangement()); })
            .Func("GetChipByPosition", &Map2DLayout::GetChipByPosition)
            .Func("SetChipRect", &Map2DLayout::SetChipRect)
            .Func("SetChipLayout", &Map2DLayout::SetChipLayout)
            .Func("GetChipLayout",
                  [](Map2DLayout& self, std::int32_t index) -> std::shared_ptr<TileReference> {
                      // An out-of-range index gives the script null at once instead of a reference
                      // that would fail on first use.
                      if (self.GetChipLayout(index) == nullptr)
                          return nullptr;
                      // Each call makes a new reference holding the index, not the tile, so it
                      // reads whatever tile is at that index when used.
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
    // A failure to find the owner's script is passed back unchanged, before anything is
    // registered.
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ShowThroughOwner(*owner, instance_, this);
    // The owner's alpha and blend now point into this layout, so the layer's values are this
    // layout's fields.
    owner->alpha = &alpha;
    owner->blend = &blend;
    return S_OK;
}

}  // namespace Zan
