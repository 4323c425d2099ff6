// The script face of a layer: the class "Zan::Layer", its member lookup, binding to a parent
// table, unbinding and the menu events.

#include <cstring>
#include <string_view>

#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/Player.h"

namespace Zan {

namespace {

SQInteger Raise(HSQUIRRELVM v, const char* message)
{
    return sq_throwerror(v, message);
}

template <class V>
void AliasVar(Sqrat::detail::ClassData& data, const char* name, V* AliasPtr::*pointer)
{
    data.getters[name] = [pointer](HSQUIRRELVM v) -> SQInteger {
        Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
        if (layer == nullptr)
            throw Sqrat::Exception("this function isn't static");
        V* target = layer->*pointer;
        if (target == nullptr)
            sq_pushnull(v);
        else
            Sqrat::PushVar(v, *target);
        return 1;
    };
    data.setters[name] = [pointer](HSQUIRRELVM v) -> SQInteger {
        Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
        if (layer == nullptr)
            throw Sqrat::Exception("this function isn't static");
        if (V* target = layer->*pointer)
            *target = Sqrat::GetVar<V>(v, 3);
        return 0;
    };
}

void ObjectVar(Sqrat::detail::ClassData& data, const char* name, Sqrat::Object Layer::*member, bool writable)
{
    data.getters[name] = [member](HSQUIRRELVM v) -> SQInteger {
        Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
        if (layer == nullptr)
            throw Sqrat::Exception("this function isn't static");
        const Sqrat::Object& value = layer->*member;
        if (value.IsNull())
            sq_pushnull(v);
        else
            value.Push(v);
        return 1;
    };
    if (writable)
        data.setters[name] = [member](HSQUIRRELVM v) -> SQInteger {
            Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
            if (layer == nullptr)
                throw Sqrat::Exception("this function isn't static");
            layer->*member = Sqrat::Object::FromStack(v, 3);
            return 0;
        };
}

// Blits: instance at 1, then the listed arguments.
template <BlitKind K>
SQInteger LayerBlit(HSQUIRRELVM v)
{
    if (sq_gettop(v) != BlitArgumentCount(K) + 1)
        return Raise(v, "Invalid arguments.");
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    if (layer == nullptr || sq_gettype(v, 6) != OT_INSTANCE)
        return Raise(v, "Faild to BitBlt. Invalid args.");
    // A layer's StretchBlt draws without a shader.
    layer->QueueBlit(ReadBlitArguments(v, K, {layer->blendMode, layer->blendAlpha, -1}), ResourceFromScript(v, 6));
    return 0;
}

SQInteger LayerSetFocus(HSQUIRRELVM v)
{
    if (sq_gettop(v) != 1)
        return Raise(v, "Invalid arguments.");
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    if (layer == nullptr)
        return Raise(v, "Faild to libzan::SetFocus. Invalid args.");
    const Sqrat::Object table = layer->GetScriptTable();
    if (table.IsNull())
        return 0;
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_pushstring(v, "pl", -1);
    Player* player = nullptr;
    if (SQ_SUCCEEDED(sq_get(v, -2)))
        player = Sqrat::GetInstance<Player>(v, -1);
    else
        sq_reseterror(v);
    sq_settop(v, top);
    if (player != nullptr)
        player->SetFocusedLayer(layer);
    return 0;
}

SQInteger LayerAssociateResource(HSQUIRRELVM v)
{
    if (sq_gettop(v) != 2)
        return Raise(v, "wrong number of parameters");
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    if (layer == nullptr)
        return Raise(v, "this function isn't static");
    layer->AssociateResource(ResourceFromScript(v, 2));
    sq_pushinteger(v, 0);
    return 1;
}

SQInteger LayerGetChild(HSQUIRRELVM v)
{
    if (sq_gettop(v) != 2)
        return Raise(v, "wrong number of parameters");
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    if (layer == nullptr)
        return Raise(v, "this function isn't static");
    SQInteger index = -1;
    sq_getinteger(v, 2, &index);
    std::shared_ptr<Layer> child;
    if (index >= 0 && index < static_cast<SQInteger>(layer->children.size()))
        child = layer->children[static_cast<std::size_t>(index)].lock();
    if (child && !child->scriptInstance.IsNull())
        child->scriptInstance.Push(v);
    else
        sq_pushnull(v);
    return 1;
}

bool IsClassMember(std::string_view name)
{
    return name == "script" || name == "layout" || name == "resource";
}

// Children first, then members of the bound layout (functions bound to it), then the class.
SQInteger LayerLookup(HSQUIRRELVM v)
{
    Layer* layer = Sqrat::GetInstance<Layer>(v, 1);
    const SQChar* name = nullptr;
    if (layer == nullptr || SQ_FAILED(sq_getstring(v, 2, &name)) || IsClassMember(name))
        return Sqrat::DefaultGet(v);
    for (const auto& weakChild : layer->children) {
        std::shared_ptr<Layer> child = weakChild.lock();
        if (child && child->stName == name && !child->scriptInstance.IsNull()) {
            child->scriptInstance.Push(v);
            return 1;
        }
    }
    // Read on every member access of a layer: plain stack operations, no object copies.
    const Sqrat::Object& table = layer->ScriptTable();
    if (layer->CurrentLayout() != nullptr && !table.IsNull()) {
        const SQInteger top = sq_gettop(v);
        table.Push(v);
        sq_pushstring(v, "layout", -1);
        if (SQ_SUCCEEDED(sq_get(v, -2)) && sq_gettype(v, -1) != OT_NULL) {
            sq_push(v, 2);
            if (SQ_SUCCEEDED(sq_get(v, -2)) && sq_gettype(v, -1) != OT_NULL) {
                const SQObjectType type = sq_gettype(v, -1);
                if (type == OT_CLOSURE || type == OT_NATIVECLOSURE) {
                    sq_push(v, -2);
                    if (SQ_FAILED(sq_bindenv(v, -2))) {
                        sq_settop(v, top);
                        return Sqrat::DefaultGet(v);
                    }
                }
                return 1;
            }
        }
        sq_reseterror(v);
        sq_settop(v, top);
    }
    return Sqrat::DefaultGet(v);
}

}  // namespace

HRESULT Layer::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        SqratEx::FlexibleClass<Layer> layer(v, "Zan::Layer");
        layer.SquirrelFunc("AssociateResource", &LayerAssociateResource)
            .Func("GetChildCount", [](Layer& self) { return static_cast<int>(self.children.size()); })
            .SquirrelFunc("GetChild", &LayerGetChild)
            .SquirrelFunc("BitBlt", &LayerBlit<BlitKind::kBitBlt>)
            .SquirrelFunc("BitBltPS", &LayerBlit<BlitKind::kBitBltPS>)
            .SquirrelFunc("StretchBlt", &LayerBlit<BlitKind::kStretchBlt>)
            .Func("SetBlend",
                  [](Layer& self, int mode, float alpha) {
                      self.blendMode = mode;
                      self.blendAlpha = alpha;
                  })
            .Func("SetBltOrder", [](Layer& self, int order) { return std::exchange(self.bltOrder, order); })
            .SquirrelFunc("SetFocus", &LayerSetFocus)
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
        Sqrat::detail::ClassData& data = layer.Data();
        AliasVar(data, "roll_x", &AliasPtr::roll_x);
        AliasVar(data, "roll_y", &AliasPtr::roll_y);
        AliasVar(data, "roll_z", &AliasPtr::roll_z);
        AliasVar(data, "cor_x", &AliasPtr::cor_x);
        AliasVar(data, "cor_y", &AliasPtr::cor_y);
        AliasVar(data, "cor_z", &AliasPtr::cor_z);
        AliasVar(data, "scale_x", &AliasPtr::scale_x);
        AliasVar(data, "scale_y", &AliasPtr::scale_y);
        AliasVar(data, "scale_z", &AliasPtr::scale_z);
        AliasVar(data, "cos_x", &AliasPtr::cos_x);
        AliasVar(data, "cos_y", &AliasPtr::cos_y);
        AliasVar(data, "cos_z", &AliasPtr::cos_z);
        AliasVar(data, "alpha", &AliasPtr::alpha);
        AliasVar(data, "blend", &AliasPtr::blend);
        AliasVar(data, "colorR", &AliasPtr::colorR);
        AliasVar(data, "colorG", &AliasPtr::colorG);
        AliasVar(data, "colorB", &AliasPtr::colorB);
        ObjectVar(data, "script", &Layer::scriptTable_, true);
        ObjectVar(data, "layout", &Layer::layoutObject, true);
        ObjectVar(data, "resource", &Layer::resourceObject, true);
        layer.SetMemberLookup(&LayerLookup);
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Layer::BindToScript(const Sqrat::Object& parentTable)
{
    HSQUIRRELVM v = parentTable.GetVM();
    if (parentTable.IsNull() || v == nullptr || !parentTable.IsMachineAlive())
        return E_FAIL;
    ox = dst_x;
    oy = dst_y;
    oz = dst_z;
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    const SQInteger top = sq_gettop(v);
    // A layer bound again leaves no instance behind that still reaches it.
    ForgetNativeObject(scriptInstance);
    parentTable.Push(v);
    sq_pushstring(v, stName.c_str(), static_cast<SQInteger>(stName.size()));
    Sqrat::PushVar(v, this);
    if (SQ_FAILED(sq_newslot(v, -3, SQFalse)))
        sq_reseterror(v);
    sq_pushstring(v, stName.c_str(), static_cast<SQInteger>(stName.size()));
    if (SQ_SUCCEEDED(sq_get(v, -2)))
        scriptInstance = Sqrat::Object::FromStack(v, -1);
    else
        sq_reseterror(v);
    sq_settop(v, top);

    Sqrat::Table table(v);
    table.Push(v);
    parentTable.Push(v);
    sq_setdelegate(v, -2);
    sq_settop(v, top);
    scriptTable_ = table;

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

HRESULT Layer::UnbindScript()
{
    ClearCommands();
    if (!scriptInstance.IsNull()) {
        Sqrat::Object table = scriptTable_;
        if (!table.IsNull() && table.IsMachineAlive()) {
            HSQUIRRELVM v = table.GetVM();
            const SQInteger top = sq_gettop(v);
            table.Push(v);
            sq_pushnull(v);
            sq_setdelegate(v, -2);
            sq_settop(v, top);
        }
        scriptTable_ = Sqrat::Object();
        layoutObject = Sqrat::Object();
        resourceObject = Sqrat::Object();
        RunClear(table);
    }
    script.Reset();
    return S_OK;
}

void Layer::DetachScriptInstance()
{
    ForgetNativeObject(scriptInstance);
    scriptInstance = SqratEx::Instance();
}

HRESULT Layer::CallMenuEvent(const char* name)
{
    const Sqrat::Object table = scriptTable_;
    if (table.IsNull() || !table.IsMachineAlive())
        return E_FAIL;
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_reseterror(v);
        sq_settop(v, top);
        return E_FAIL;
    }
    const SQObjectType type = sq_gettype(v, -1);
    if (type != OT_CLOSURE && type != OT_NATIVECLOSURE) {
        sq_settop(v, top);
        return E_FAIL;
    }
    table.Push(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)))
        sq_reseterror(v);
    sq_settop(v, top);
    return S_OK;
}

float Layer::Width() const
{
    float width = 0.0f, height = 0.0f;
    if (!keys.empty() && keys.front()->layout)
        keys.front()->layout->ContentSize(width, height);
    return width;
}

float Layer::Height() const
{
    float width = 0.0f, height = 0.0f;
    if (!keys.empty() && keys.front()->layout)
        keys.front()->layout->ContentSize(width, height);
    return height;
}

}  // namespace Zan
