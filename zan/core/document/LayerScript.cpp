// The script face of a layer: the class "Zan::Layer", its member lookup, binding to a parent
// table, unbinding and the menu events.

#include <cstring>
#include <optional>
#include <string_view>

#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Delegate.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/BlitBinding.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/Player.h"

namespace Zan {

namespace {

// A value the layer reaches through its layout's alias pointer: null while the pointer is
// unset, and writes to it are dropped (unread) then.
template <class Bound, class V>
void AliasVar(Bound& layer, const char* name, V* AliasPtr::*pointer)
{
    // Layer carries the AliasPtr pointer fields, so self.*pointer reads the layer's own alias on
    // every access. A layout that points the aliases elsewhere is seen by the next script read
    // without binding again.
    layer.Prop(
        name,
        [pointer](Layer& self) -> std::optional<V> {
            if (V* target = self.*pointer)
                return *target;
            return std::nullopt;
        },
        [pointer](Layer& self, const Sqrat::Object& value) {
            // The script value is cast to V only when there is a target. With the alias unset the
            // assignment changes nothing.
            if (V* target = self.*pointer)
                *target = value.Cast<V>();
        });
}

// Binds a Sqrat::Object member as a script property. writable adds a setter that replaces the
// handle with whatever value, of any type, the script assigns.
template <class Bound>
void ObjectVar(Bound& layer, const char* name, Sqrat::Object Layer::*member, bool writable)
{
    // The getter returns the handle by value, so the script gets what the member held at the
    // moment of the read.
    auto get = [member](Layer& self) { return self.*member; };
    if (writable)
        layer.Prop(name, get, [member](Layer& self, const Sqrat::Object& value) { self.*member = value; });
    else
        layer.Prop(name, get);
}

// SetFocus checks its instance itself: on no layer its error is SetFocus's own.
void LayerSetFocus(HSQUIRRELVM v)
{
    // The layer comes from stack slot 1. Anything there that is not a Layer instance throws
    // instead of being ignored.
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    if (layer == nullptr)
        throw Sqrat::Exception("Faild to libzan::SetFocus. Invalid args.");
    // An unbound layer has no table and so no player to find; the call does nothing.
    const Sqrat::Object table = layer->GetScriptTable();
    if (table.IsNull())
        return;
    // sq_get follows delegates, so "pl" is found although the layer's own table lacks it. A
    // child's table delegates to its parent layer's, and a top-level layer's table delegates to
    // the player's working table, where BindScriptTable set "pl".
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_pushstring(v, "pl", -1);
    Player* player = nullptr;
    if (SQ_SUCCEEDED(sq_get(v, -2)))
        player = Sqrat::GetInstance<Player>(v, -1);
    else
        sq_reseterror(v);
    // The stack returns to its height on entry whether or not the lookup succeeded. A "pl" that is
    // no Player instance leaves player null, so nothing changes.
    sq_settop(v, top);
    if (player != nullptr)
        player->SetFocusedLayer(layer);
}

// A child index: a number (floats truncate), anything else is no child.
struct ChildIndex {
    // Stays -1 when the argument is not a number, because sq_getinteger then writes nothing;
    // LayerGetChild treats -1 as out of range.
    SQInteger value = -1;
    static ChildIndex FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        ChildIndex index;
        sq_getinteger(v, idx, &index.value);
        return index;
    }
};

// Returns the child's script instance, or a null object for an index outside 0..size-1, an expired
// child or an unbound one. With three children, index 3 gives null.
Sqrat::Object LayerGetChild(Layer& layer, ChildIndex index)
{
    std::shared_ptr<Layer> child;
    if (index.value >= 0 && index.value < static_cast<SQInteger>(layer.children.size()))
        child = layer.children[static_cast<std::size_t>(index.value)].lock();
    if (child && !child->scriptInstance.IsNull())
        return child->scriptInstance;
    return Sqrat::Object();
}

// The names the class's own object properties serve. LayerLookup sends them straight to the
// default lookup, so no child or layout member can hide them.
bool IsClassMember(std::string_view name)
{
    return name == "script" || name == "layout" || name == "resource";
}

// Children first, then members of the bound layout (functions bound to it), then the class.
SQInteger LayerLookup(HSQUIRRELVM v)
{
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    const SQChar* name = nullptr;
    // Non-string keys also skip the search and take the class's ordinary lookup.
    if (layer == nullptr || SQ_FAILED(sq_getstring(v, 2, &name)) || IsClassMember(name))
        return Sqrat::DefaultGet(v);
    // Children are searched in order, and the first live, bound child with that stName wins; a
    // later sibling of the same name cannot be reached by name.
    for (const auto& weakChild : layer->children) {
        std::shared_ptr<Layer> child = weakChild.lock();
        if (child && child->stName == name && !child->scriptInstance.IsNull()) {
            child->scriptInstance.Push(v);
            return 1;
        }
    }
    // Read on every member access of a layer: plain stack operations, no object copies.
    const Sqrat::Object& table = layer->ScriptTable();
    // Only a bound layer with a current layout searches its layout, which it finds through the
    // table's "layout" entry that ShowThroughOwner binds.
    if (layer->CurrentLayout() != nullptr && !table.IsNull()) {
        const SQInteger top = sq_gettop(v);
        table.Push(v);
        sq_pushstring(v, "layout", -1);
        if (SQ_SUCCEEDED(sq_get(v, -2)) && sq_gettype(v, -1) != OT_NULL) {
            // Pushes the key from stack slot 2 and looks it up in the layout object; a null value
            // counts as not found.
            sq_push(v, 2);
            if (SQ_SUCCEEDED(sq_get(v, -2)) && sq_gettype(v, -1) != OT_NULL) {
                const SQObjectType type = sq_gettype(v, -1);
                if (type == OT_CLOSURE || type == OT_NATIVECLOSURE) {
                    // The stack holds table, layout, member. The layout is pushed again and
                    // sq_bindenv leaves the member bound to it on top, so layer.Name() runs with
                    // the layout as this.
                    sq_push(v, -2);
                    if (SQ_FAILED(sq_bindenv(v, -2))) {
                        sq_settop(v, top);
                        return Sqrat::DefaultGet(v);
                    }
                }
                // The value on top is the answer: a bound function, or any other member read as it
                // is.
                return 1;
            }
        }
        // A failed get leaves an error behind, which is cleared and the stack restored before the
        // ordinary lookup takes the name.
        sq_reseterror(v);
        sq_settop(v, top);
    }
    return Sqrat::DefaultGet(v);
}

}  // namespace

// A null machine gives E_INVALIDARG. A Sqrat exception thrown while declaring the class becomes
// E_FAIL. BindToScript calls this on every bind.
HRESULT Layer::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        SqratEx::FlexibleClass<Layer> layer(v, "Zan::Layer");
        layer
            .Func("AssociateResource",
                  [](Layer& self, BlitResource resource) {
                      self.AssociateResource(resource.resource);
                      return 0;
                  })
            .Func("GetChildCount", [](Layer& self) { return static_cast<int>(self.children.size()); })
            .Func("GetChild", &LayerGetChild);
        // A layer's StretchBlt draws without a shader.
        BindBlits<Layer>(layer, [](const Layer& self) { return BlitDefaults{self.blendMode, self.blendAlpha, -1}; });
        // SetBltOrder hands back the order it replaces. x, y, z and xPrev, yPrev, zPrev are second
        // names for the dst_ and prev_ fields, so writing x writes dst_x.
        layer
            .Func("SetBlend",
                  [](Layer& self, int mode, float alpha) {
                      self.blendMode = mode;
                      self.blendAlpha = alpha;
                  })
            .Func("SetBltOrder", [](Layer& self, int order) { return std::exchange(self.bltOrder, order); })
            .StaticFunc("SetFocus", &LayerSetFocus, "Invalid arguments.")
            .Var("resourceID", &Layer::resourceID)
            .Var("layerID", &Layer::layerID)
            .Var("parentID", &Layer::parentID)
            .Var("stName", &Layer::stName)
            .Var("visible", &Layer::visible)
            .Var("debugOnly", &Layer::debugOnly)
            .Var("dst_x", &Layer::dst_x)
            .Var("dst_y", &Layer::dst_y)
            .Var("dst_z", &Layer::dst_z)
            .Var("x", &Layer::dst_x)
            .Var("y", &Layer::dst_y)
            .Var("z", &Layer::dst_z)
            .Var("prev_x", &Layer::prev_x)
            .Var("prev_y", &Layer::prev_y)
            .Var("prev_z", &Layer::prev_z)
            .Var("xPrev", &Layer::prev_x)
            .Var("yPrev", &Layer::prev_y)
            .Var("zPrev", &Layer::prev_z)
            .Var("ox", &Layer::ox)
            .Var("oy", &Layer::oy)
            .Var("oz", &Layer::oz)
            .Prop("width", [](Layer& self) { return self.Width(); })
            .Prop("height", [](Layer& self) { return self.Height(); });
        // Seventeen alias properties, one for each pointer PointAliasesAt sets on the owner.
        AliasVar(layer, "roll_x", &AliasPtr::roll_x);
        AliasVar(layer, "roll_y", &AliasPtr::roll_y);
        AliasVar(layer, "roll_z", &AliasPtr::roll_z);
        AliasVar(layer, "cor_x", &AliasPtr::cor_x);
        AliasVar(layer, "cor_y", &AliasPtr::cor_y);
        AliasVar(layer, "cor_z", &AliasPtr::cor_z);
        AliasVar(layer, "scale_x", &AliasPtr::scale_x);
        AliasVar(layer, "scale_y", &AliasPtr::scale_y);
        AliasVar(layer, "scale_z", &AliasPtr::scale_z);
        AliasVar(layer, "cos_x", &AliasPtr::cos_x);
        AliasVar(layer, "cos_y", &AliasPtr::cos_y);
        AliasVar(layer, "cos_z", &AliasPtr::cos_z);
        AliasVar(layer, "alpha", &AliasPtr::alpha);
        AliasVar(layer, "blend", &AliasPtr::blend);
        AliasVar(layer, "colorR", &AliasPtr::colorR);
        AliasVar(layer, "colorG", &AliasPtr::colorG);
        AliasVar(layer, "colorB", &AliasPtr::colorB);
        // Writable object handles; IsClassMember routes these three names past the child and
        // layout search.
        ObjectVar(layer, "script", &Layer::scriptTable_, true);
        ObjectVar(layer, "layout", &Layer::layoutObject, true);
        ObjectVar(layer, "resource", &Layer::resourceObject, true);
        // Member reads go through LayerLookup, which returns to the default lookup for whatever it
        // does not resolve.
        layer.SetMemberLookup(&LayerLookup);
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

// Binds the layer into parentTable under stName and gives it a table of its own. E_FAIL when the
// parent is null, its machine has gone, or the class cannot be registered.
HRESULT Layer::BindToScript(const Sqrat::Object& parentTable)
{
    HSQUIRRELVM v = parentTable.GetVM();
    if (parentTable.IsNull() || v == nullptr || !parentTable.IsMachineAlive())
        return E_FAIL;
    // The origin is taken from the destination on each bind, so binding again resets ox, oy and oz
    // to where the layer stands.
    ox = dst_x;
    oy = dst_y;
    oz = dst_z;
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    const SQInteger top = sq_gettop(v);
    // A layer bound again leaves no instance behind that still reaches it.
    ForgetNativeObject(scriptInstance);
    // The stack holds parent table, name, new instance, and sq_newslot stores the instance under
    // stName. A failure is cleared and ignored.
    parentTable.Push(v);
    sq_pushstring(v, stName.c_str(), static_cast<SQInteger>(stName.size()));
    Sqrat::PushVar(v, this);
    if (SQ_FAILED(sq_newslot(v, -3, SQFalse)))
        sq_reseterror(v);
    // The slot is read back, so scriptInstance holds the instance the parent table holds.
    sq_pushstring(v, stName.c_str(), static_cast<SQInteger>(stName.size()));
    if (SQ_SUCCEEDED(sq_get(v, -2)))
        scriptInstance = Sqrat::Object::FromStack(v, -1);
    else
        sq_reseterror(v);
    sq_settop(v, top);

    // Names the layer's table lacks resolve in the parent table: up the layer chain and, at the
    // top, in the player's working table.
    Sqrat::Table table(v);
    Sqrat::SetDelegate(table, parentTable);
    scriptTable_ = table;

    // Children bind under this layer's table. Each child's first layout binds after the child,
    // because ScriptOwnerOf refuses an owner that has no script instance yet.
    for (const auto& weakChild : children) {
        std::shared_ptr<Layer> child = weakChild.lock();
        if (!child)
            continue;
        child->BindToScript(scriptTable_);
        if (!child->keys.empty() && child->keys.front()->layout)
            child->keys.front()->layout->BindToScript();
    }
    table.SetValue("layer", this);
    try {
        script.RegisterEnvironment(scriptTable_);
    } catch (const Sqrat::Exception&) {
        // The body's error leaves the layer bound, without its script.
    }
    return S_OK;
}

// Commands are cleared and the script reset on every call, but the table is taken apart only for a
// layer that has an instance.
HRESULT Layer::UnbindScript()
{
    ClearCommands();
    if (!scriptInstance.IsNull()) {
        Sqrat::Object table = scriptTable_;
        // The table stops delegating to its parent, and the layer drops its handles, before
        // RunClear works on the local copy.
        Sqrat::SetDelegate(table, Sqrat::Object());
        scriptTable_ = Sqrat::Object();
        layoutObject = Sqrat::Object();
        resourceObject = Sqrat::Object();
        RunClear(table);
    }
    script.Reset();
    return S_OK;
}

// Cuts the native object from the script instance and leaves an empty instance; UnbindScript
// leaves the instance in place.
void Layer::DetachScriptInstance()
{
    ForgetNativeObject(scriptInstance);
    scriptInstance = SqratEx::Instance();
}

// E_FAIL when the layer is unbound, its machine has gone, or no function of that name is found;
// otherwise S_OK.
HRESULT Layer::CallMenuEvent(const char* name)
{
    const Sqrat::Object table = scriptTable_;
    if (table.IsNull() || !table.IsMachineAlive())
        return E_FAIL;
    const Sqrat::Function handler(table, name);
    if (handler.IsNull())
        return E_FAIL;
    try {
        handler.Execute();
    } catch (const Sqrat::Exception& error) {
        // A handler that fails has still handled the event; the game's developer hears of it.
        Orrery::ReportScriptError(script.ReportPlace(name), error);
    }
    return S_OK;
}

// 0 without keys or a first-key layout. Only the first key frame is asked, whatever frame is
// playing.
float Layer::Width() const
{
    float width = 0.0f, height = 0.0f;
    if (!keys.empty() && keys.front()->layout)
        keys.front()->layout->ContentSize(width, height);
    return width;
}

// Same lookup as Width, keeping the height.
float Layer::Height() const
{
    float width = 0.0f, height = 0.0f;
    if (!keys.empty() && keys.front()->layout)
        keys.front()->layout->ContentSize(width, height);
    return height;
}

}  // namespace Zan
