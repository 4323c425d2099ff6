// What scripts call on a player: the class "Zan::Player", layers, resources, commands, pixel
// shaders, pausing and suspending, and the menu events forwarded to the focused layer.
#include "core/script/bind/RootMachine.h"
#include "core/script/PathArgument.h"
#include "core/script/ScriptErrorLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/LibzanSettings.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/document/BlitBinding.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerAccessor.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

namespace Zan {

namespace {

// A class name: a string, or nothing.
struct ClassName {
    // Null when the script argument is not a string; PlayerCreateResource then rejects the call,
    // like an empty name.
    const SQChar* text = nullptr;
    // Reads the argument at stack slot idx without raising a script error, so the bound function
    // decides what a bad argument means.
    static ClassName FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        ClassName name;
        if (SQ_FAILED(sq_getstring(v, idx, &name.text)))
            name.text = nullptr;
        return name;
    }
};

// A created resource as a counted script instance (null when there is none).
Sqrat::Object ResourceInstance(HSQUIRRELVM v, const std::shared_ptr<Resource>& resource)
{
    // No resource becomes a script null, so each create function can pass a failed result straight
    // through.
    if (!resource)
        return Sqrat::Object();
    // The resource binds itself into a throwaway table under "made", and that slot is read back,
    // so the script gets the instance the resource's own binding makes rather than a bare pointer.
    Sqrat::Table holder(v);
    resource->BindToTableByName(holder, "made");
    return holder.GetSlot("made");
}

// Checks its instance itself: on no player it makes nothing.
Sqrat::Object PlayerCreateResource(HSQUIRRELVM v, ClassName className)
{
    // Bound as a static function, so the player is read from stack slot 1 by hand and may be
    // absent or of another class.
    Player* player = Sqrat::GetInstance<Player>(v, 1);
    const SQChar* name = className.text;
    // Refuses a player bound to another root machine, one not staging, an empty or missing class
    // name, and a player with no script table.
    if (player == nullptr || player->BoundMachine() != Sqrat::RootMachineOf(v) || !player->IsStaging() || player->StageController() == nullptr ||
        name == nullptr || *name == '\0' || player->ScriptTable().IsNull())
        return Sqrat::Object();
    BinderRegistry& registry = GetBinderRegistry();
    auto found = registry.find(name);
    ISerializable* object = nullptr;
    // The class must be registered and its binder must create an object; a binder that reports
    // success with no object counts as a failure.
    if (found == registry.end() || found->second == nullptr || !found->second->CreateSerializable(&object) ||
        object == nullptr)
        return Sqrat::Object();
    // Any registered serializable can be named, so a non-resource is disposed of here and nothing
    // is returned.
    auto* resource = dynamic_cast<Resource*>(object);
    if (resource == nullptr) {
        DisposeSerializable(object);
        return Sqrat::Object();
    }
    std::shared_ptr<Resource> shared = resource->GetSelf();
    // AddResource returns a negative index on failure.
    const bool added = player->StageController()->AddResource(shared) >= 0;
    // The stage's list holds it from here: it ends with the stage or when deleted.
    ReleaseReference(resource);
    if (!added)
        return Sqrat::Object();
    // An empty name keeps the resource out of the "resource" table: ForgetInResourceTable returns
    // early on an empty name, and no StoreInResourceTable call is made here.
    resource->SetName("");
    // A counted instance: a script that keeps it past the resource's deletion or its stage's end
    // keeps a live object, not a dangling one.
    return ResourceInstance(v, shared);
}

// A layer or resource argument of the generic methods: `read` sees the value on top of the
// stack, which is left as it was.
template <class T, class Read>
T* PushedArgument(const Sqrat::Object& value, Read read)
{
    // A null argument becomes a null pointer without touching the stack.
    if (value.IsNull())
        return nullptr;
    HSQUIRRELVM v = value.GetVM();
    // The top is saved before the push and restored after the read, so a read that fails or leaves
    // values behind still leaves the stack balanced.
    const SQInteger top = sq_gettop(v);
    value.Push(v);
    T* result = read(v);
    sq_settop(v, top);
    return result;
}

Layer* LayerArgument(const Sqrat::Object& value)
{
    // Reads the instance at the top of the stack; a value of another class gives whatever
    // GetInstance returns for it.
    return PushedArgument<Layer>(value, [](HSQUIRRELVM v) { return Sqrat::GetInstance<Layer>(v, -1); });
}

Resource* ResourceArgument(const Sqrat::Object& value)
{
    // ResourceFromScript gives the resource behind any bound resource instance at the top of the
    // stack.
    return PushedArgument<Resource>(value, [](HSQUIRRELVM v) { return ResourceFromScript(v, -1); });
}

// A layer's script instance (null when it has none).
Sqrat::Object LayerInstance(const std::shared_ptr<Layer>& layer)
{
    // A layer made but never bound to a script has a null instance, so a script sees null just as
    // it does for a failed creation.
    if (layer && !layer->scriptInstance.IsNull())
        return layer->scriptInstance;
    return Sqrat::Object();
}

// A field of the document being staged: null outside a stage, where writes are dropped unread.
template <class Bound, class V>
void StageProperty(Bound& player, const char* name, V ZanData::*member)
{
    // The getter returns an optional: an empty one reaches the script as null.
    player.Prop(
        name,
        [member](Player& self) -> std::optional<V> {
            // Reads only while staging with a stage copy, so the base document is never read
            // through these properties.
            if (!self.IsStaging() || self.StageDocument() == nullptr)
                return std::nullopt;
            return self.StageDocument()->*member;
        },
        [member](Player& self, const Sqrat::Object& value) {
            // The value is cast only when it will be stored; outside a stage the write is dropped
            // before any cast.
            if (self.IsStaging() && self.StageDocument() != nullptr)
                self.StageDocument()->*member = value.Cast<V>();
        });
}

}  // namespace

HRESULT Player::RegisterScriptClass(HSQUIRRELVM v)
{
    // A null machine is refused before any class is built.
    if (v == nullptr)
        return E_INVALIDARG;
    // Building the class can throw a Sqrat exception; it becomes E_FAIL so the host sees an
    // HRESULT.
    try {
        SqratEx::FlexibleClass<Player> player(v, "Zan::Player");
        player.Func("SetCurrentTime", &Player::SetCurrentTime)
            .Func("SetCurrentFrame", &Player::SetCurrentFrame)
            .Func("IncrementFrame", &Player::IncrementFrame)
            .Func("GetCurrentTime", &Player::GetCurrentTime)
            .Func("GetCurrentFrame", &Player::GetCurrentFrame)
            .Func("BeginStage", &Player::BeginStage)
            .Func("EndStage", &Player::EndStage)
            .Func("CreateLayer2D",
                  [](Player& self, const std::string& name, bool front) {
                      return LayerInstance(self.CreateLayer2D(name, front));
                  })
            .Func("CreateLayerString",
                  [](Player& self, const std::string& name, bool front) {
                      return LayerInstance(self.CreateLayerString(name, front));
                  })
            .Func("GetLayerOrder", [](Player& self, Sqrat::Object layer) { return self.GetLayerOrder(LayerArgument(layer)); })
            .Func("SwapLayer", &Player::SwapLayer)
            .Func("DeleteLayer", [](Player& self, Sqrat::Object layer) { self.DeleteLayer(LayerArgument(layer)); })
            .Func("DrawLine",
                  [](Player& self, float x1, float y1, float x2, float y2, SQInteger color) {
                      // SQInteger can be wider than 32 bits, so only the low 32 bits are kept:
                      // 0x1FF000000 becomes 0xFF000000.
                      self.DrawLine(x1, y1, x2, y2, static_cast<D3DCOLOR>(color & 0xFFFFFFFF));
                  })
            .Func("SetRenderTarget",
                  [](Player& self, Sqrat::Object resource) { return self.SetRenderTarget(ResourceArgument(resource)); })
            .Func("SetBlend", &Player::SetBlend)
            .Func("SetBltOrder", &Player::SetBltOrder)
            .StaticFunc("CreateResource", &PlayerCreateResource, "Faild to create resource. Invalid arguments.")
            .Func("CreateResource2D",
                  [](Player& self, HSQUIRRELVM v, const Sqrat::Object& path) {
                      // An argument that is no usable path gives an empty optional, and the create
                      // call is skipped so the script gets null.
                      const std::optional<std::string> file = Orrery::PathArgument(path);
                      return ResourceInstance(v, file ? self.CreateResource2D(*file) : nullptr);
                  })
            .Func("CreateBackbufferSnap",
                  [](Player& self, HSQUIRRELVM v) { return ResourceInstance(v, self.CreateBackbufferSnap()); })
            .Func("CreateLayerSnap",
                  [](Player& self, HSQUIRRELVM v, const Sqrat::Object& layer) {
                      return ResourceInstance(v, self.CreateLayerSnap(LayerArgument(layer)));
                  })
            .Func("DeleteResource", [](Player& self, Sqrat::Object resource) { self.DeleteResource(ResourceArgument(resource)); })
            .Func("CreatePixelShader",
                  [](Player& self, Sqrat::Object source) {
                      // A null source gives -1 without reaching the graphics backend, the same
                      // result as a failed compile.
                      return source.IsNull() ? -1 : self.CreatePixelShader(source.Cast<std::string>().c_str());
                  })
            .Func("ReleasePixelShader", &Player::ReleasePixelShader)
            .Func("SetCurrentPixelShader", &Player::SetCurrentPixelShader)
            .Func("SleepTo", &Player::SleepTo)
            .Func("Suspend", &Player::Suspend)
            .Func("Resume", &Player::Resume)
            .Func("IsActive", &Player::IsActive)
            .Prop("staging", &Player::scriptStaging, &Player::SetScriptStaging);
        // Blit defaults are read when each call is made, so a SetBlend or SetCurrentPixelShader
        // before a blit applies to it.
        BindBlits<Player>(player, [](const Player& self) { return self.BlitDefaultsNow(); });
        // Each of these document fields reads as null and ignores writes outside a stage.
        StageProperty(player, "marginLeft", &ZanData::marginLeft);
        StageProperty(player, "marginRight", &ZanData::marginRight);
        StageProperty(player, "marginTop", &ZanData::marginTop);
        StageProperty(player, "marginBottom", &ZanData::marginBottom);
        StageProperty(player, "offsetX", &ZanData::offsetX);
        StageProperty(player, "offsetY", &ZanData::offsetY);
        StageProperty(player, "visible", &ZanData::visible);
        StageProperty(player, "resolutionMs", &ZanData::resolutionMs);
        StageProperty(player, "screenWidth", &ZanData::screenWidth);
        StageProperty(player, "screenHeight", &ZanData::screenHeight);
        StageProperty(player, "stName", &ZanData::stName);
        StageProperty(player, "templateLayerID", &ZanData::templateLayerID);
    } catch (const Sqrat::Exception&) {
        // Any partly built class is left as it is; the caller only sees the failure.
        return E_FAIL;
    }
    return S_OK;
}

void Player::SetScriptStaging(bool value)
{
    // A stage flag that does not match the stage would let later calls reach a missing stage.
    if (value == (stage_ != nullptr && stageController_ != nullptr) || !value)
        staging_ = value && stage_ != nullptr;
}

std::shared_ptr<Layer> Player::CreateLayer2D(const std::string& name, bool front)
{
    return CreateLayerWith(name, front, "SpriteLayout");
}

std::shared_ptr<Layer> Player::CreateLayerString(const std::string& name, bool front)
{
    return CreateLayerWith(name, front, "StringLayout");
}

std::shared_ptr<Layer> Player::CreateLayerWith(const std::string& name, bool front, const char* layoutClass)
{
    // The device lock is taken before the staging check, because adding and dropping layers is
    // shared with other threads holding that lock.
    const DeviceLock device = LockDeviceIfAny();
    if (!staging_ || !stageController_)
        return nullptr;
    // The layer joins the stage before its layout exists, so each failure below must take it out
    // again through remove().
    std::shared_ptr<Layer> layer = Layer::CreateShared();
    const int index = stageController_->AddLayer(layer, front);
    if (index < 0)
        return nullptr;
    layer->stName = name;
    // The stage's layer list is searched by pointer instead of using the index AddLayer returned,
    // and the lambda returns null so each failure path is one return statement.
    auto remove = [&] {
        const auto& layers = stage_->layers;
        const auto found = std::find(layers.begin(), layers.end(), layer);
        if (found != layers.end())
            stageController_->RemoveLayer(static_cast<int>(found - layers.begin()));
        return nullptr;
    };
    // The layout class comes from the registry, so each layout library registers its own.
    ISerializable* object = nullptr;
    BinderRegistry& registry = GetBinderRegistry();
    // The layout class is looked up by name, so it exists only if its library registered a binder
    // for it.
    auto binder = registry.find(layoutClass);
    if (binder == registry.end() || binder->second == nullptr || !binder->second->CreateSerializable(&object) ||
        object == nullptr)
        return remove();
    // A registered class that is not a LayerLayout is disposed of and the layer removed.
    auto* layout = dynamic_cast<LayerLayout*>(object);
    if (layout == nullptr) {
        DisposeSerializable(object);
        return remove();
    }
    // The layout is freed through DisposeSerializable, the same disposal used for other
    // serializable objects here, not by plain delete.
    std::shared_ptr<LayerLayout> shared(layout, [](LayerLayout* made) { DisposeSerializable(made); });
    auto* key = new KeyFrame();
    key->layout = shared;
    layer->keys.emplace_back(key);
    // The layer is removed if the layout refuses its owner or if the script table is missing or is
    // not a table, since binding needs a table.
    if (FAILED(shared->SetOwner(layer)) || scriptTable_.IsNull() || scriptTable_.GetType() != OT_TABLE)
        return remove();
    // The layer binds before its layout, and only after every check has passed.
    layer->BindToScript(scriptTable_);
    shared->BindToScript();
    return layer;
}

int Player::GetLayerOrder(Layer* layer)
{
    // Returns 0 when not staging, -1 when the layer is not in the stage, otherwise its index in
    // the stage's layer list, found by pointer.
    if (!staging_ || !stage_)
        return 0;
    const auto& layers = stage_->layers;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == layer)
            return static_cast<int>(i);
    return -1;
}

bool Player::SwapLayer(int a, int b)
{
    if (!staging_ || !stageController_)
        return false;
    // The stage controller checks the two indices and gives the result.
    return stageController_->SwapLayer(a, b);
}

void Player::DeleteLayer(Layer* layer)
{
    if (layer == nullptr || !staging_ || !stageController_)
        return;
    // Takes the device lock only after the argument and staging checks, unlike layer creation.
    const DeviceLock device = LockDeviceIfAny();
    // Reset to 0 even when no layer matches.
    deletedState_ = 0;
    const auto& layers = stage_->layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // Matched by layerID, not pointer, so any layer object carrying the same ID selects the
        // stage's entry.
        if (!layers[i] || layers[i]->layerID != layer->layerID)
            continue;
        std::shared_ptr<Layer> found = layers[i];
        // The stage's shared pointer is kept in deletedLayers_ so the layer outlives its removal
        // from the stage.
        deletedLayers_.push_back(found);
        // Draw entries hold the layer weakly; those that point to it are dropped now so they do
        // not outlive the layer in the draw list.
        drawList_.erase(std::remove_if(drawList_.begin(), drawList_.end(),
                                       [&](const DrawEntry& entry) { return entry.layer.lock() == found; }),
                        drawList_.end());
        stageController_->RemoveLayer(static_cast<int>(i));
        return;
    }
}

bool Player::SetRenderTarget(Resource* resource)
{
    // Held as a weak reference to the resource's self pointer; null clears the target. The call
    // always returns true.
    renderTarget_ = resource != nullptr ? std::weak_ptr<Resource>(resource->GetSelf()) : std::weak_ptr<Resource>();
    return true;
}

Resource* Player::GetRenderTarget() const { return renderTarget_.lock().get(); }

namespace {

// "res" and a number unique among living resources: the object's address.
std::string ResourceName(const Resource& resource)
{
    // The address is only unique while the object lives; a later resource at a freed address gets
    // the same name.
    return "res" + std::to_string(static_cast<long long>(reinterpret_cast<std::intptr_t>(&resource)));
}

}  // namespace

std::shared_ptr<Resource> Player::AddStageResource(const std::shared_ptr<Resource>& resource)
{
    if (!resource)
        return nullptr;
    // Fails when not staging, without a stage controller, or when AddResource gives a negative
    // index.
    const bool added = staging_ && stageController_ && stageController_->AddResource(resource) >= 0;
    // The stage's list holds it from here: it ends with the stage or when deleted.
    ReleaseReference(resource.get());
    return added ? resource : nullptr;
}

void Player::DropStageResource(const std::shared_ptr<Resource>& resource)
{
    if (!stage_)
        return;
    // Found by shared-pointer equality, then removed by its index in the stage's list.
    const auto& resources = stage_->resources;
    const auto found = std::find(resources.begin(), resources.end(), resource);
    if (found != resources.end())
        stageController_->RemoveResource(static_cast<int>(found - resources.begin()));
}

void Player::StoreInResourceTable(Resource& resource)
{
    // Skipped when the script table or its machine is gone, so a resource can be made after the
    // script machine is closed.
    if (scriptTable_.IsNull() || !scriptTable_.IsMachineAlive())
        return;
    // Binds the resource in the table's "resource" slot under its own name; with no such slot
    // nothing is stored.
    Sqrat::Object table = scriptTable_.GetSlot("resource");
    if (!table.IsNull())
        resource.BindToTableByName(table, resource.GetName().c_str());
}

void Player::ForgetInResourceTable(const Resource& resource)
{
    // An unnamed resource was never stored, so there is nothing to remove.
    if (scriptTable_.IsNull() || !scriptTable_.IsMachineAlive() || resource.GetName().empty())
        return;
    Sqrat::Object table = scriptTable_.GetSlot("resource");
    if (table.IsNull() || table.GetType() != OT_TABLE)
        return;
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    // sq_rawget replaces this key with the slot's value, so the key is pushed again below before
    // deleting.
    sq_pushstring(v, resource.GetName().c_str(), static_cast<SQInteger>(resource.GetName().size()));
    // Only the slot that still shows this resource: a script may have stored something else there.
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && ResourceFromScript(v, -1) == &resource) {
        // Pops the value, leaving the table at -1 for the second key push.
        sq_pop(v, 1);
        sq_pushstring(v, resource.GetName().c_str(), static_cast<SQInteger>(resource.GetName().size()));
        // A failed delete only clears the machine's error, so a script error is never raised from
        // here.
        if (SQ_FAILED(sq_deleteslot(v, -2, SQFalse)))
            sq_reseterror(v);
    } else {
        sq_reseterror(v);
    }
    // Restores the stack whichever branch ran.
    sq_settop(v, top);
}

std::shared_ptr<Resource> Player::CreateResource2D(const std::string& path)
{
    if (!staging_ || !stageController_ || path.empty())
        return nullptr;
    // Named before being added, so the "resource" table entry and the later removal use the same
    // name.
    auto* image = new ImageResource();
    image->SetName(ResourceName(*image));
    image->stTextureName = path;
    // AddStageResource gives up the creator's count, so from here the stage's list and `held` keep
    // the image alive.
    std::shared_ptr<Resource> held = AddStageResource(image->GetSelf());
    if (!held)
        return nullptr;
    // A texture that fails to load is taken off the stage, so the script gets null and the stage
    // keeps no empty image.
    if (!image->LoadTexture(nullptr)) {
        DropStageResource(held);
        return nullptr;
    }
    // Stored in the script's "resource" table only once the texture has loaded.
    StoreInResourceTable(*image);
    return held;
}

std::shared_ptr<Resource> Player::CreateBackbufferSnap()
{
    if (!staging_ || !stageController_)
        return nullptr;
    auto* target = new RenderTarget();
    target->SetName(ResourceName(*target));
    // A snapshot has no file; its texture name is emptied.
    target->stTextureName.clear();
    std::shared_ptr<Resource> held = AddStageResource(target->GetSelf());
    if (!held)
        return nullptr;
    target->PrepareBackbufferSnap();
    StoreInResourceTable(*target);
    return held;
}

// Renders one layer, through its first key's layout, into a new render target of the layer's
// content size and returns it as a stage resource.
std::shared_ptr<Resource> Player::CreateLayerSnap(Layer* layer)
{
    if (layer == nullptr || !staging_ || !stageController_)
        return nullptr;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return nullptr;
    // Locks through the graphics instance it needs anyway; with no graphics there is no snapshot.
    DeviceLock device = graphics->LockDevice();
    LayerLayout* layout = layer->keys.empty() ? nullptr : layer->keys.front()->layout.get();
    if (layout == nullptr)
        return nullptr;
    // Drawn as if it had no parent, so that it lands at the snapshot's origin.
    const std::weak_ptr<Layer> parent = layer->parent;
    const int parentID = layer->parentID;
    auto detach = [&] {
        layer->parent.reset();
        layer->parentID = -1;
    };
    auto reattach = [&] {
        layer->parent = parent;
        layer->parentID = parentID;
    };
    detach();
    // Updated with the parent detached so the layout computes its position as a top-level layer;
    // the parent is restored at once.
    layout->Update();
    reattach();
    float width = 0.0f, height = 0.0f;
    layout->ContentSize(width, height);
    // Written as a negated test so a NaN size also fails; valid sizes are at least 1 and under
    // 16384 in each direction.
    if (!(width >= 1.0f && height >= 1.0f && width < 16384.0f && height < 16384.0f))
        return nullptr;

    auto* target = new RenderTarget();
    target->SetName(ResourceName(*target));
    target->stTextureName.clear();
    std::shared_ptr<Resource> held = AddStageResource(target->GetSelf());
    if (!held)
        return nullptr;
    // Sizes are truncated: 200.7 by 50.2 gives a 200 by 50 target.
    target->CreateBuffer(static_cast<int>(width), static_cast<int>(height), D3DFMT_A8R8G8B8);
    if (!target->texture) {
        // A buffer failure with a reason is reported as a script error naming the layer; in any
        // case the resource is taken off the stage.
        if (const std::string fault = target->BufferFault(); !fault.empty())
            Orrery::ReportScriptError("snapping layer \"" + layer->stName + "\"", fault);
        DropStageResource(held);
        return nullptr;
    }
    bool drawn = false;
    // BeginScene is retried up to 65535 times until it succeeds.
    for (int attempt = 0; attempt < 65535 && !drawn; ++attempt)
        drawn = SUCCEEDED(graphics->BeginScene());
    if (drawn) {
        // Each setter's return value is kept and written back after drawing, so the frame's
        // sampler and blend state are restored.
        const DWORD addressU = graphics->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        const DWORD addressV = graphics->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        const DWORD sourceBlend = graphics->GetRenderState(D3DRS_SRCBLEND);
        const DWORD destinationBlend = graphics->GetRenderState(D3DRS_DESTBLEND);
        const DWORD blendOperation = graphics->GetRenderState(D3DRS_BLENDOP);
        const DWORD alphaBlend = graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The snapshot is drawn outside the frame, in whatever depth state the last draw left: a
        // device with a depth buffer starts with the test on, and the target's own depth surface
        // holds nothing yet, so a text layer would be tested against garbage. Sprite-like
        // layouts switch the test off themselves; the snapshot does it for every layout, and
        // gives one that turns it on again a cleared surface.
        const DWORD depthTest = graphics->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        graphics->SetRenderTarget(target->texture, 0);
        const DWORD cleared =
            target->texture.depthStencil.Get() != nullptr ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : D3DCLEAR_TARGET;
        // Cleared to zero, so the snapshot starts fully transparent.
        graphics->Clear(0, nullptr, cleared, 0, 1.0f, 0);
        const bool visible = layer->visible;
        // A hidden layer is still drawn into the snapshot; its visibility is restored afterwards.
        layer->visible = true;
        detach();
        // Drawn at minus the layer's destination, so a layer at (100, 40) lands at the snapshot's
        // origin.
        layout->Render(-layer->dst_x, -layer->dst_y);
        layer->visible = visible;
        reattach();
        // Copied to system memory while the target is still bound.
        target->SaveToSystemMemory();
        graphics->SetRenderTarget(TextureHandle(), 0);
        graphics->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
        graphics->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
        graphics->SetRenderState(D3DRS_BLENDOP, blendOperation);
        graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, alphaBlend);
        graphics->SetRenderState(D3DRS_ZENABLE, depthTest);
        graphics->SetSamplerState(0, D3DSAMP_ADDRESSU, addressU);
        graphics->SetSamplerState(0, D3DSAMP_ADDRESSV, addressV);
        graphics->EndScene();
    } else {
        // Without a scene the snapshot is still stored and returned, with its buffer cleared by
        // nothing.
        std::fputs("Faild to create snapshot.\n", stderr);
    }
    StoreInResourceTable(*target);
    return held;
}

void Player::DeleteResource(Resource* resource)
{
    // The device lock is taken before the checks, since resources are shared with other threads
    // holding it.
    const DeviceLock device = LockDeviceIfAny();
    if (!staging_ || !stageController_ || resource == nullptr)
        return;
    // The "resource" table's entry goes too, or its instance would keep the resource alive.
    for (const auto& held : stage_->resources)
        if (held && held->resourceID == resource->resourceID) {
            ForgetInResourceTable(*held);
            break;
        }
    stageController_->RemoveResourceById(resource->resourceID);
}

// Every command takes the blit order current when it is queued.
void Player::QueueCommand(RenderCommand command)
{
    command.order = bltOrder_;
    incoming_.push_back(std::move(command));
}

void Player::QueueBlit(RenderCommand command, Resource* resource)
{
    // Anything without an image texture or render target queues nothing.
    if (!TextureOfImage(resource, command.texture))
        return;
    // The command holds the resource, so a resource deleted before the frame is still alive when
    // drawn.
    command.resource = resource->GetSelf();
    QueueCommand(std::move(command));
}

void Player::BitBlt(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY, int blend,
                    float alpha)
{
    // Source size equals the destination size; shader -1 means none.
    QueueBlit(MakeBlit(x, y, width, height, sourceX, sourceY, width, height, blend, alpha, -1), resource);
}

void Player::BitBltPS(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY, int shader)
{
    // Blend mode 1 and the player's alpha, with the shader given by the caller.
    QueueBlit(MakeBlit(x, y, width, height, sourceX, sourceY, width, height, 1, blendValue_, shader), resource);
}

void Player::StretchBlt(int x, int y, int width, int height, Resource* resource, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight)
{
    // Uses the player's blend mode, alpha and current shader; only the source size can differ from
    // the destination.
    QueueBlit(MakeBlit(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, blendMode_, blendValue_,
                       currentShader_),
              resource);
}

void Player::DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    RenderCommand command;
    command.kind = RenderCommand::kLine;
    // Lines use the blend mode at queue time; their order is stamped by QueueCommand.
    command.blendMode = blendMode_;
    command.x = x1;
    command.y = y1;
    command.x2 = x2;
    command.y2 = y2;
    command.color = color;
    QueueCommand(std::move(command));
}

void Player::SetBlend(int mode, float value)
{
    blendMode_ = mode;
    blendValue_ = value;
}

// Returns the previous order: with order 0, SetBltOrder(5) returns 0 and later commands take 5.
int Player::SetBltOrder(int order) { return std::exchange(bltOrder_, order); }

int Player::CreatePixelShader(const char* source)
{
    if (source == nullptr)
        return -1;
    // Only a backend that implements IGraphicsShader can compile shaders; otherwise -1.
    auto* shaders = dynamic_cast<IGraphicsShader*>(GraphicsInstance());
    if (shaders == nullptr)
        return -1;
    ComHandle shader = shaders->CreatePixelShader(source);
    if (!shader)
        return -1;
    pixelShaders_.push_back(shader);
    // The index is the shader's position; released slots are never reused, so indices keep their
    // meaning. Two shaders give 0 and 1.
    return static_cast<int>(pixelShaders_.size()) - 1;
}

int Player::ReleasePixelShader(int index)
{
    if (index < 0 || index >= static_cast<int>(pixelShaders_.size()))
        return E_FAIL;
    // Releasing the current shader also unsets it, so later blits use none.
    if (index == currentShader_)
        currentShader_ = -1;
    ComHandle& shader = pixelShaders_[static_cast<std::size_t>(index)];
    if (!shader)
        return E_FAIL;
    // The slot stays in the list, empty, so releasing it a second time fails.
    shader.Release();
    return S_OK;
}

int Player::SetCurrentPixelShader(int index)
{
    if (index >= static_cast<int>(pixelShaders_.size()))
        return E_FAIL;
    // Returns the previous index; indices past the end are refused.
    return std::exchange(currentShader_, index);
}

void Player::SleepTo(int milliseconds)
{
    // Unsigned wrap: at clock 0xFFFFFF00, sleeping 512 ms gives a wake time of 0x100.
    wakeUpTime_ = clock() + static_cast<std::uint32_t>(milliseconds);
}

void Player::Suspend()
{
    // A process-wide switch makes Suspend and Resume do nothing.
    if (IsSuspendDisabled())  // EnableSuspend(false), process-wide
        return;
    const DeviceLock device = LockDeviceIfAny();
    // Queued commands and the draw list are dropped so nothing drawn refers to released resources.
    ClearCommandStores();
    drawList_.clear();
    suspended_ = true;
    if (stage_) {
        stage_->ReleaseResources();
        for (const auto& layer : stage_->layers)
            if (layer)
                layer->ClearCommands();
    }
    // The base document's resources are released too, not only the stage's.
    if (controller_ != nullptr && controller_->Document() != nullptr)
        controller_->Document()->ReleaseResources();
}

void Player::Resume()
{
    if (IsSuspendDisabled())  // EnableSuspend(false), process-wide
        return;
    const DeviceLock device = LockDeviceIfAny();
    ClearCommandStores();
    drawList_.clear();
    // Clearing the wake time ends any pending sleep.
    wakeUpTime_ = 0;
    // Only the stage's resources are restored here.
    if (stage_)
        stage_->RestoreResources();
    suspended_ = false;
}

HRESULT Player::SetFocusedLayer(Layer* layer)
{
    // Focus is held weakly; a null layer leaves the focus unchanged.
    if (layer != nullptr)
        focusedLayer_ = layer->GetSelf();
    return S_OK;
}

HRESULT Player::ForwardMenuEvent(HRESULT (Layer::*event)())
{
    std::shared_ptr<Layer> layer = focusedLayer_.lock();
    // Returns 1 (the value of S_FALSE) when no focused layer is alive.
    if (!layer)
        return 1;
    (layer.get()->*event)();
    // The layer handler's own result is not passed on.
    return S_OK;
}

HRESULT Player::OnNextItem() { return ForwardMenuEvent(&Layer::OnNextItem); }
HRESULT Player::OnPrevItem() { return ForwardMenuEvent(&Layer::OnPrevItem); }
HRESULT Player::OnOK() { return ForwardMenuEvent(&Layer::GetEnvTable); }
HRESULT Player::OnCancel() { return ForwardMenuEvent(&Layer::OnCancel); }
HRESULT Player::OnNextPage() { return ForwardMenuEvent(&Layer::OnNextPage); }
HRESULT Player::OnPrevPage() { return ForwardMenuEvent(&Layer::OnPrevPage); }

}  // namespace Zan
