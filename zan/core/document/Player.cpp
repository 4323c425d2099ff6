/*
 * Plays one document through the script machine. BindScriptTable builds the working table: its
 * "global" and "resource" tables, the "pl" and "player" entries, and the document's OnCreate.
 * BeginStage clones the document into a stage, binds the stage's resources and top-level layers,
 * and runs the init scripts. Update, PrepareRender and Render then drive the stage each frame
 * until EndStage unbinds it. Script commands gather in incoming_, become current_ at each Update
 * and turn into renderList_ entries in PrepareRender; Render draws those with negative orders
 * before the layers and the rest after them.
 */
#include "zan/core/document/Player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/script/ReferenceCount.h"
#include "core/script/bind/RootMachine.h"
#include "zan/core/document/KeyFrame.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/resource/Resource.h"
#include "zan/core/document/Layer.h"
#include "zan/core/document/LayerLayout.h"
#include "zan/core/document/ScriptInstanceLink.h"
#include "zan/core/document/ZanController.h"
#include "zan/core/gx/DrawStates.h"
#include "host/progress/ScriptTime.h"

namespace Zan {

namespace {

// Initial capacity of each command store, reserved again whenever a store is cleared.
constexpr std::size_t kReservedCommands = 1024;

// What a player's pass needs of the device: no culling and sampler 0 clamped to its border; the
// blend states the pass's blits and layouts change are kept and put back afterwards.
const DrawStates& PassStates()
{
    // Built once and shared by every player's pass.
    static const DrawStates states = DrawStates()
                                         .KeepRender(D3DRS_SRCBLEND)
                                         .KeepRender(D3DRS_DESTBLEND)
                                         .KeepRender(D3DRS_BLENDOP)
                                         .KeepRender(D3DRS_ALPHABLENDENABLE)
                                         .Render(D3DRS_CULLMODE, D3DCULL_NONE)
                                         .Sampler(D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER)
                                         .Sampler(D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER)
                                         .KeepRender(D3DRS_SEPARATEALPHABLENDENABLE)
                                         .KeepRender(D3DRS_SRCBLENDALPHA)
                                         .KeepRender(D3DRS_DESTBLENDALPHA);
    return states;
}

std::uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // Time counts from the first call.
    static const auto start = steady_clock::now();
    // Never 0, so that a wake-up time of 0 has always passed.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1u;
}

bool IsTable(const Sqrat::Object& object) { return !object.IsNull() && object.GetType() == OT_TABLE; }

// The slot name of a table, or a null object.
Sqrat::Object SlotOf(const Sqrat::Object& table, const char* name)
{
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_pushstring(v, name, -1);
    Sqrat::Object value;
    if (SQ_SUCCEEDED(sq_rawget(v, -2)))
        value = Sqrat::Object::FromStack(v, -1);
    else
        sq_reseterror(v);
    sq_settop(v, top);
    return value;
}

// sq_newslot creates the slot or sets it. A failure is cleared and ignored, leaving the stack as
// it was.
void SetSlot(const Sqrat::Object& table, const char* name, const Sqrat::Object& value)
{
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    table.Push(v);
    sq_pushstring(v, name, -1);
    value.Push(v);
    if (SQ_FAILED(sq_newslot(v, -3, SQFalse)))
        sq_reseterror(v);
    sq_settop(v, top);
}

// A slot holding anything but a table is replaced by a new empty table.
Sqrat::Object GetOrCreateTable(const Sqrat::Object& table, const char* name)
{
    Sqrat::Object slot = SlotOf(table, name);
    if (IsTable(slot))
        return slot;
    Sqrat::Table created(table.GetVM());
    SetSlot(table, name, created);
    return created;
}

// Compiles text into a closure and calls it with table as its this argument. Compile and run
// errors are cleared, and the stack is restored either way.
void RunInTable(const Sqrat::Object& table, const char* text)
{
    HSQUIRRELVM v = table.GetVM();
    const SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, text, static_cast<SQInteger>(std::char_traits<char>::length(text)), "", SQFalse))) {
        table.Push(v);
        Host::ScriptRuns script;
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)))
            sq_reseterror(v);
    }
    sq_settop(v, top);
}

// Turns a Sqrat exception from call into E_FAIL. Other exceptions pass through.
template <class F>
HRESULT Guarded(F call)
{
    try {
        return call();
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
}

// Packs ARGB with each channel masked to 8 bits. For example, a canvasR of 300 contributes 300 &
// 0xFF = 44.
D3DCOLOR CanvasColor(const ZanData& document, int alpha)
{
    return (static_cast<D3DCOLOR>(alpha & 0xFF) << 24) | (static_cast<D3DCOLOR>(document.canvasR & 0xFF) << 16) |
           (static_cast<D3DCOLOR>(document.canvasG & 0xFF) << 8) | static_cast<D3DCOLOR>(document.canvasB & 0xFF);
}

// The nearest ancestor without keys whose resource is a render target.
std::shared_ptr<Layer> TargetAncestor(const Layer& layer, TextureHandle& texture)
{
    std::shared_ptr<Layer> walk = layer.parent.lock();
    for (int depth = 0; walk && depth < 4096; ++depth) {
        if (walk->keys.empty() && TextureOfRenderTarget(walk->resource.get(), texture))
            return walk;
        walk = walk->parent.lock();
    }
    return nullptr;
}

// rows must hold the sixteen floats in D3DMATRIX order; they are copied as they stand.
D3DMATRIX ToMatrix(const ZanData::Matrix& rows)
{
    D3DMATRIX matrix{};
    std::memcpy(&matrix.m[0][0], rows.data(), sizeof matrix.m);
    return matrix;
}

}  // namespace

// Replaceable time source. Update compares wakeUpTime_ against it.
std::uint32_t (*Player::clock)() = &SteadyMilliseconds;
Player::Player(ZanController* controller) : controller_(controller)
{
    incoming_.reserve(kReservedCommands);
    current_.reserve(kReservedCommands);
}

// The stage is ended before the tables are taken apart. The stage's controller goes before the
// stage because it was made over stage_.get().
Player::~Player()
{
    EndStage();
    ResetScriptEnvironment();
    ClearCommandStores();
    DetachScriptInstance();
    focusedLayer_.reset();
    deletedLayers_.clear();
    drawList_.clear();
    renderList_.clear();
    pixelShaders_.clear();
    stageController_.reset();
    stage_.reset();
}

// While a stage plays, the clone is the document; otherwise it is the controller's.
ZanData* Player::Document() const
{
    if (staging_ && stage_)
        return stage_.get();
    return controller_ != nullptr ? controller_->Document() : nullptr;
}

// Always read from the base document, even while a stage plays.
int Player::ResolutionMs() const
{
    const ZanData* base = controller_ != nullptr ? controller_->Document() : nullptr;
    // A document without a positive frame length is timed as 1 ms a frame.
    return base != nullptr && base->resolutionMs > 0 ? base->resolutionMs : 1;
}

// With 16 ms frames, a time of 50 ms is frame 3.
int Player::GetCurrentFrame() const { return currentTime_ / ResolutionMs(); }

// The time is rounded down to a whole frame: SetCurrentTime(50) with 16 ms frames selects frame 3
// and stores 48.
int Player::SetCurrentTime(int milliseconds) { return SetCurrentFrame(milliseconds / ResolutionMs()); }

int Player::IncrementFrame() { return SetCurrentTime(currentTime_ + ResolutionMs()); }

// Returns 0 while any layer still runs or when there are no layers. When every layer has finished,
// it returns E_FAIL without loop, and otherwise jumps back to frame 0 and returns that call's
// result; at frame 0 the answer is 1.
int Player::SetCurrentFrame(int frame)
{
    frame = std::max(frame, 0);
    ZanData* document = Document();
    if (document == nullptr)
        return E_FAIL;
    bool allFinished = true;
    // A copy: a layer's key change runs no script, but the list must not move under the walk.
    const auto layers = document->layers;
    for (const auto& layer : layers)
        if (layer && layer->SelectKeyForFrame(frame, document->resources) != 1)
            allFinished = false;
    // The product is worked in long long before it is stored as int.
    currentTime_ = static_cast<int>(static_cast<long long>(frame) * ResolutionMs());
    if (layers.empty() || !allFinished)
        return 0;
    if (!document->loop)
        return E_FAIL;
    return frame != 0 ? SetCurrentFrame(0) : 1;
}

// Indexes the current document, which is the stage while one plays; out-of-range indexes give
// null.
std::shared_ptr<Layer> Player::GetLayer(int index)
{
    ZanData* document = Document();
    if (document == nullptr || index < 0 || index >= static_cast<int>(document->layers.size()))
        return nullptr;
    return document->layers[static_cast<std::size_t>(index)];
}

// The first key frame active at the current frame wins.
KeyFrame* Player::GetActiveKeyFrame(int index)
{
    std::shared_ptr<Layer> layer = GetLayer(index);
    if (!layer)
        return nullptr;
    const int frame = GetCurrentFrame();
    for (const auto& key : layer->keys)
        if (key->IsActiveAt(frame))
            return key.get();
    return nullptr;
}

LayerLayout* Player::GetActiveLayout(int index)
{
    KeyFrame* key = GetActiveKeyFrame(index);
    return key != nullptr ? key->layout.get() : nullptr;
}

// No table means the root table, always bound under the document's name.
HRESULT Player::AttachToVM(HSQUIRRELVM v, const Sqrat::Object* table, bool makeChild)
{
    if (v == nullptr)
        return E_INVALIDARG;
    if (table == nullptr || table->IsNull())
        return BindScriptTable(Sqrat::RootTable(v), true);
    // Handles are held against the root machine; a coroutine of that machine shares its tables.
    if (table->GetVM() != Sqrat::RootMachineOf(v))
        return E_INVALIDARG;
    return BindScriptTable(*table, makeChild);
}

// controller_ and its document are used without a check here, so both must exist. Registers the
// class and builds the working table, then runs the document's OnCreate in "global".
HRESULT Player::BindScriptTable(const Sqrat::Object& table, bool makeChild)
{
    if (table.IsNull())
        return E_INVALIDARG;
    if (table.GetType() != OT_TABLE)
        return E_FAIL;
    HSQUIRRELVM v = table.GetVM();
    machine_ = v;
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ZanData* base = controller_->Document();
    Sqrat::Object working = table;
    if (makeChild) {
        // Child mode needs a document name that is not already a slot of table. A second bind
        // under the same name fails until ResetScriptEnvironment deletes the slot.
        if (base->stName.empty() || !SlotOf(table, base->stName.c_str()).IsNull())
            return E_FAIL;
        working = GetOrCreateTable(table, base->stName.c_str());
        parentTable_ = table;
    }
    scriptTable_ = working;
    Sqrat::Object global = GetOrCreateTable(working, "global");
    GetOrCreateTable(working, "resource");
    // thisZan is a weak reference, so the working table holds no strong reference to itself.
    RunInTable(working, "thisZan <- this.weakref();");
    {
        // "global" delegates to the working table, so a script in "global" reaches pl, resource
        // and thisZan.
        const SQInteger top = sq_gettop(v);
        global.Push(v);
        working.Push(v);
        sq_setdelegate(v, -2);
        sq_settop(v, top);
    }
    // The player's instance is made once and reused by every later bind.
    if (scriptInstance_.IsNull()) {
        const SQInteger top = sq_gettop(v);
        Sqrat::PushVar(v, this);
        scriptInstance_ = Sqrat::Object::FromStack(v, -1);
        sq_settop(v, top);
    }
    SetSlot(working, "pl", scriptInstance_);
    SetSlot(working, "player", scriptInstance_);
    // Registration and OnCreate errors are swallowed. OnCreate runs only when registration
    // succeeded.
    Guarded([&] {
        if (SUCCEEDED(base->script.RegisterEnvironment(global)))
            base->script.CallOnCreate();
        return S_OK;
    });
    // The baseline is zeroed first, so the count read here is the raw count minus the bound
    // top-level layers. Later counts then measure references added since: raw 7 with no stage sets
    // 7, and raw 9 later with one top-level layer bound gives 1.
    baselineReferences_ = 0;
    baselineReferences_ = GetExtraReferenceCount();
    return S_OK;
}

HRESULT Player::BeginStage(int time)
{
    {
        // Both command stores are emptied even when the stage then fails to start.
        current_.clear();
        current_.reserve(kReservedCommands);
    }
    {
        incoming_.clear();
        incoming_.reserve(kReservedCommands);
    }
    ZanData* base = controller_->Document();
    // The base resources are restored before any check, so a refused start still restores them.
    base->RestoreResources();
    // A document whose load went past its bounds is not played.
    if (base->LoadRefused())
        return E_FAIL;
    // staging_ refuses a second BeginStage before EndStage. The other checks need a
    // BindScriptTable that made "global" and "resource".
    if (staging_ || machine_ == nullptr || !IsTable(scriptTable_) || !IsTable(SlotOf(scriptTable_, "global")) ||
        !IsTable(SlotOf(scriptTable_, "resource")))
        return E_FAIL;
    // A negative time keeps the current time.
    if (time >= 0)
        SetCurrentTime(time);
    drawList_.clear();
    // The last stage's resources end with it, those its scripts made included: the "resource"
    // table lets go of them before the new stage fills it.
    if (stage_)
        for (const auto& resource : stage_->resources)
            if (resource)
                ForgetInResourceTable(*resource);
    stageController_.reset();
    // The old controller is dropped before the stage it was made over, then a fresh clone gets its
    // own controller.
    stage_.reset(base->Clone());
    stageController_ = std::make_unique<ZanController>(stage_.get());
    Sqrat::Object resourceTable = SlotOf(scriptTable_, "resource");
    // Walks copies of the lists, so binding and stage hooks cannot move them under the loop.
    for (const auto& resource : std::vector<std::shared_ptr<Resource>>(stage_->resources)) {
        if (!resource)
            continue;
        resource->BindToTableByName(resourceTable, "");
        resource->OnBeginStage(time);
    }
    for (const auto& layer : std::vector<std::shared_ptr<Layer>>(stage_->layers)) {
        // A layer whose parent is not in the stage binds as a top-level layer, so that it ticks.
        if (!layer || layer->parent.lock())
            continue;
        // Children are bound by their parent's BindToScript, and the first key's layout binds
        // after its layer, which needs the layer's instance.
        layer->BindToScript(scriptTable_);
        if (!layer->keys.empty() && layer->keys.front()->layout)
            layer->keys.front()->layout->BindToScript();
    }
    // Set before any script runs, so Document() already answers the stage to the init scripts.
    staging_ = true;
    Sqrat::Object global = SlotOf(scriptTable_, "global");
    try {
        if (FAILED(stage_->script.RegisterEnvironment(global))) {
            staging_ = false;
            return E_FAIL;
        }
    } catch (const Sqrat::Exception&) {
        staging_ = false;
        return E_FAIL;
    }
    // The document's init runs before any layer's. A layer whose init fails ends the whole stage,
    // unbinding every layer.
    if (Guarded([&] { return stage_->script.CallInit(); }) < 0) {
        staging_ = false;
        return E_FAIL;
    }
    for (const auto& layer : std::vector<std::shared_ptr<Layer>>(stage_->layers)) {
        if (layer && Guarded([&] { return layer->script.CallInit(); }) < 0) {
            EndStage();
            return E_FAIL;
        }
    }
    return S_OK;
}

// Resources hear of the end first, then commands are dropped, the layers unbound and the stage
// script reset. stage_ itself stays until the next BeginStage, which uses it to clear the resource
// table.
HRESULT Player::EndStage()
{
    if (!staging_)
        return E_FAIL;
    staging_ = false;
    if (stage_) {
        for (const auto& resource : std::vector<std::shared_ptr<Resource>>(stage_->resources))
            if (resource)
                resource->OnEndStage();
    }
    ClearCommandStores();
    if (stage_) {
        for (const auto& layer : std::vector<std::shared_ptr<Layer>>(stage_->layers))
            if (layer)
                layer->UnbindScript();
        stage_->script.Reset();
    }
    return S_OK;
}

void Player::ClearCommandStores()
{
    incoming_.clear();
    incoming_.reserve(kReservedCommands);
    current_.clear();
    current_.reserve(kReservedCommands);
    renderList_.clear();
}

// Ends the stage and takes the working table apart; E_FAIL when nothing was bound.
HRESULT Player::ResetScriptEnvironment()
{
    if (machine_ == nullptr)
        return E_FAIL;
    ClearCommandStores();
    EndStage();
    if (controller_ != nullptr && controller_->Document() != nullptr)
        controller_->Document()->script.Reset();
    if (!scriptTable_.IsNull() && scriptTable_.IsMachineAlive()) {
        HSQUIRRELVM v = scriptTable_.GetVM();
        Sqrat::Object global = SlotOf(scriptTable_, "global");
        if (!global.IsNull()) {
            // "global" stops delegating to the working table before both are cleared.
            const SQInteger top = sq_gettop(v);
            global.Push(v);
            sq_pushnull(v);
            sq_setdelegate(v, -2);
            sq_settop(v, top);
            RunClear(global);
        }
        RunClear(scriptTable_);
        // Give the name back, so the document can bind there again (a second autostart, a
        // nested document's next stage).
        if (!parentTable_.IsNull() && parentTable_.IsMachineAlive() && controller_ != nullptr) {
            const std::string& name = controller_->Document()->stName;
            Sqrat::Object held = SlotOf(parentTable_, name.c_str());
            // The slot is deleted only while it still holds this player's own table; a table put
            // there under the same name by others is left alone.
            if (!held.IsNull() && held.GetType() == OT_TABLE &&
                held.GetObject()._unVal.pTable == scriptTable_.GetObject()._unVal.pTable) {
                const SQInteger top = sq_gettop(v);
                parentTable_.Push(v);
                sq_pushstring(v, name.c_str(), static_cast<SQInteger>(name.size()));
                if (SQ_FAILED(sq_deleteslot(v, -2, SQFalse)))
                    sq_reseterror(v);
                sq_settop(v, top);
            }
        }
    }
    scriptTable_ = Sqrat::Object();
    parentTable_ = Sqrat::Object();
    machine_ = nullptr;
    return S_OK;
}

void Player::DetachScriptInstance()
{
    ForgetNativeObject(scriptInstance_);
    scriptInstance_ = Sqrat::Object();
}

HRESULT Player::Update()
{
    // A suspended player neither swaps commands nor ticks, and reports success.
    if (suspended_)
        return S_OK;
    if (!staging_ || !stageController_)
        return E_FAIL;
    {
        // Commands issued since the last update become this frame's, new ones collect in incoming_
        // again, and each layer swaps its own store the same way.
        current_ = incoming_;
        incoming_.clear();
        incoming_.reserve(kReservedCommands);
        for (const auto& layer : stage_->layers)
            if (layer)
                layer->SwapCommands();
    }
    // Once PrepareRender has moved the state from 0 to 1, the deleted layers are released here,
    // under the device lock when there is one, and the state becomes 2.
    if (deletedState_ == 1) {
        const DeviceLock device = LockDeviceIfAny();
        deletedLayers_.clear();
        deletedState_ = 2;
    }
    // Strictly earlier than the clock. Since the clock never reads 0, a wake-up time of 0 has
    // always passed.
    if (wakeUpTime_ < clock()) {
        if (Guarded([&] { return stage_->script.CallUpdate(); }) < 0) {
            // A failing document script does not stop its layers.
        }
        for (const auto& resource : std::vector<std::shared_ptr<Resource>>(stage_->resources))
            if (resource)
                resource->SetTime(currentTime_);
        // staging_, stage_ and the size are checked again at each step, because a layer's update
        // can end the stage. A failing layer returns E_FAIL and the rest wait for the next update.
        for (std::size_t i = 0; staging_ && stage_ && i < stage_->layers.size(); ++i) {
            std::shared_ptr<Layer> layer = stage_->layers[i];
            if (layer && Guarded([&] { return layer->Update(); }) < 0)
                return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT Player::PrepareRender()
{
    if (suspended_)
        return S_OK;
    if (Document() == nullptr)
        return E_FAIL;
    if (!staging_ || !stage_)
        return S_OK;
    HRESULT result = S_OK;
    if (!stage_->visible)
        return S_OK;
    {
        if (deletedState_ == 0)
            deletedState_ = 1;
        drawList_.clear();
        // Layers are visited last to first, so drawList_ holds them in reverse document order.
        for (int n = static_cast<int>(stage_->layers.size()) - 1; n >= 0; --n) {
            std::shared_ptr<Layer> layer = stage_->layers[static_cast<std::size_t>(n)];
            if (!layer)
                continue;
            bool visible = layer->visible;
            // The template layer is judged by its own visible flag only. Every other layer is
            // hidden by any hidden ancestor, up to 4096 levels.
            if (layer->layerID != stage_->templateLayerID) {
                std::shared_ptr<Layer> walk = layer->parent.lock();
                for (int depth = 0; walk && depth < 4096; ++depth) {
                    visible = visible && walk->visible;
                    walk = walk->parent.lock();
                }
            }
            if (!visible)
                continue;
            if (layer->PrepareBlits() < 0)
                result = E_FAIL;
            // n indexes the stage's layer list, which is Document() while staging.
            if (LayerLayout* layout = GetActiveLayout(n)) {
                drawList_.push_back({layer, layout});
                if (layout->Update() < 0)
                    result = E_FAIL;
            }
        }
    }
    // Each command becomes a sprite built at the origin; Render adds the offsets when it draws.
    renderList_.resize(current_.size());
    for (std::size_t i = 0; i < current_.size(); ++i) {
        RenderEntry& entry = renderList_[i];
        entry.command = current_[i];
        PrepareEntrySprite(entry);
        entry.sprite.Build(0.0f, 0.0f, 0.0f);
    }
    return result;
}

void Player::DrawRenderRun(const RenderEntry* first, float x, float y, int following)
{
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr || first == nullptr)
        return;
    // The blend mode comes from the run's first command.
    graphics->SetBlendMode(first->command.blendMode);
    auto* shaders = dynamic_cast<IGraphicsShader*>(graphics);
    // A blit draws just this entry, with its pixel shader when the index names a loaded one, and
    // then clears the shader again.
    if (first->command.kind == RenderCommand::kBlit) {
        const int index = first->command.shader;
        const bool withShader = index >= 0 && index < static_cast<int>(pixelShaders_.size()) &&
                                pixelShaders_[static_cast<std::size_t>(index)];
        if (shaders != nullptr)
            shaders->SetPixelShader(withShader ? pixelShaders_[static_cast<std::size_t>(index)] : ComHandle());
        RenderEntry& entry = const_cast<RenderEntry&>(*first);
        entry.sprite.Render(first->command.x + x, first->command.y + y, 0.0f);
        if (withShader && shaders != nullptr)
            shaders->SetPixelShader(ComHandle());
        return;
    }
    auto* shapes = dynamic_cast<IGraphicsShape*>(graphics);
    if (shaders != nullptr)
        shaders->SetPixelShader(ComHandle());
    // A line run draws first[0] through first[following] with no pixel shader.
    for (int i = 0; i <= following && shapes != nullptr; ++i) {
        const RenderCommand& line = first[i].command;
        shapes->DrawLine(line.x + x, line.y + y, line.x2 + x, line.y2 + y, line.color);
    }
}

void Player::DrawCommandPass(float x, float y, bool negativeOrders)
{
    for (std::size_t i = 0; i < renderList_.size();) {
        const RenderCommand& first = renderList_[i].command;
        std::size_t run = 0;
        if (first.kind == RenderCommand::kLine)
            while (i + 1 + run < renderList_.size() && renderList_[i + 1 + run].command.kind == RenderCommand::kLine &&
                   renderList_[i + 1 + run].command.blendMode == first.blendMode)
                ++run;
        // The first entry's order decides for the whole run: negative orders are drawn in the pass
        // before the layers, the rest in the pass after.
        if ((first.order < 0) == negativeOrders)
            DrawRenderRun(&renderList_[i], x, y, static_cast<int>(run));
        i += run + 1;
    }
}

HRESULT Player::Render(float x, float y)
{
    if (suspended_)
        return S_OK;
    if (Document() == nullptr)
        return E_FAIL;
    if (!staging_ || !stage_)
        return S_OK;
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return E_FAIL;
    auto* graphics3D = dynamic_cast<IGraphics3D*>(graphics);
    auto* shaders = dynamic_cast<IGraphicsShader*>(graphics);
    HRESULT result = S_OK;

    // The player's own target, when it still is one; else the back buffer at (x, y). It is let go
    // after the pass's states are put back.
    TextureHandle playerTarget;
    std::shared_ptr<Resource> target = renderTarget_.lock();
    // A player target that is no longer a render target sends drawing to the back buffer.
    const bool toTarget = target && TextureOfRenderTarget(target.get(), playerTarget);
    {
        const ScopedDrawStates passStates(*graphics, PassStates());
        graphics->SetAlphaState(true, false);

        bool shaderSet = false;
        if (shaders != nullptr) {
            const bool valid = currentShader_ >= 0 && currentShader_ < static_cast<int>(pixelShaders_.size()) &&
                               pixelShaders_[static_cast<std::size_t>(currentShader_)];
            shaders->SetPixelShader(valid ? pixelShaders_[static_cast<std::size_t>(currentShader_)] : ComHandle());
            shaderSet = valid;
        }

        float baseX = x, baseY = y;
        if (toTarget) {
            // Drawing into its own target clears it to the canvas colour with canvasA, and drops
            // the x, y offset.
            graphics->SetRenderTarget(playerTarget, 0);
            graphics->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CanvasColor(*stage_, stage_->canvasA), 1.0f, 0);
            baseX = baseY = 0.0f;
        }
        auto bindDefault = [&] {
            graphics->SetRenderTarget(toTarget ? playerTarget : TextureHandle(), 0);
        };
        if (graphics3D != nullptr) {
            const Size2D size = graphics->GetBackBufferDesc();
            D3DMATRIX identity{};
            identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
            graphics3D->SetWorldTransform(identity);
            // The projection is shifted by half the back buffer, so 1280 x 720 gives -640, -360.
            graphics3D->SetProjectionOffset(-static_cast<float>(size.width) * 0.5f, -static_cast<float>(size.height) * 0.5f);
            graphics3D->SetProjectionTransform(ToMatrix(stage_->ProjectionMatrix()));
            graphics3D->SetViewTransform(ToMatrix(stage_->ViewMatrix()));
        }

        if (stage_->visible) {
            const float ox = baseX + stage_->offsetX;
            const float oy = baseY + stage_->offsetY;
            // Commands with negative order come first, then the resources update, then the layers,
            // then the remaining commands.
            DrawCommandPass(ox, oy, true);
            for (const auto& resource : std::vector<std::shared_ptr<Resource>>(stage_->resources))
                if (resource)
                    resource->Update();
            {
                // Every keyless render-target ancestor of each layer to be drawn is cleared with
                // alpha 0 before any layer draws, so all layers drawing into one target land on a
                // single cleared surface.
                for (const DrawEntry& entry : drawList_) {
                    std::shared_ptr<Layer> layer = entry.layer.lock();
                    if (!layer)
                        continue;
                    std::shared_ptr<Layer> walk = layer->parent.lock();
                    for (int depth = 0; walk && depth < 4096; ++depth) {
                        TextureHandle texture;
                        if (walk->keys.empty() && TextureOfRenderTarget(walk->resource.get(), texture)) {
                            graphics->SetRenderTarget(texture, 0);
                            graphics->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, CanvasColor(*stage_, 0), 1.0f, 0);
                        }
                        walk = walk->parent.lock();
                    }
                }
                bindDefault();
                Layer* boundTarget = nullptr;
                for (const DrawEntry& entry : drawList_) {
                    std::shared_ptr<Layer> layer = entry.layer.lock();
                    if (!layer || entry.layout == nullptr)
                        continue;
                    TextureHandle texture;
                    std::shared_ptr<Layer> ancestor = TargetAncestor(*layer, texture);
                    float offsetX = ox, offsetY = oy;
                    if (ancestor) {
                        // The target is switched only when the ancestor changes. A layer drawn
                        // into a target uses the stage offset alone, without the player's base
                        // position.
                        if (ancestor.get() != boundTarget) {
                            graphics->SetRenderTarget(texture, 0);
                            boundTarget = ancestor.get();
                        }
                        offsetX = stage_->offsetX;
                        offsetY = stage_->offsetY;
                    } else if (boundTarget != nullptr) {
                        bindDefault();
                        boundTarget = nullptr;
                    }
                    if (entry.layout->Render(offsetX, offsetY) < 0)
                        result = E_FAIL;
                    if (layer->DrawBlits(offsetX, offsetY, *this) < 0)
                        result = E_FAIL;
                }
                // The last target is let go, so what follows draws where the pass began.
                if (boundTarget != nullptr)
                    bindDefault();
            }
            DrawCommandPass(ox, oy, false);
            for (const auto& resource : std::vector<std::shared_ptr<Resource>>(stage_->resources))
                if (resource)
                    resource->OnRendered();
        }

        // The player's own shader is cleared only when one was set.
        if (shaderSet && shaders != nullptr)
            shaders->SetPixelShader(ComHandle());
    }
    if (toTarget)
        graphics->SetRenderTarget(TextureHandle(), 0);
    return result;
}

int Player::BoundTopLevelLayers() const
{
    if (!staging_ || !stage_)
        return 0;
    int count = 0;
    // Only layers bound right under the table hold a delegate link to it; children delegate to
    // their parent's table.
    for (const auto& layer : stage_->layers)
        if (layer && !layer->parent.lock() && !layer->scriptTable_.IsNull())
            ++count;
    return count;
}

// The raw reference count of the working table, minus the baseline from BindScriptTable and the
// delegate references of bound top-level layers; 0 when nothing is bound.
int Player::GetExtraReferenceCount()
{
    if (scriptTable_.IsNull() || machine_ == nullptr || scriptTable_.GetType() != OT_TABLE)
        return 0;
    const auto references = static_cast<long long>(Orrery::ReadReferenceCount(scriptTable_.GetObject()));
    return static_cast<int>(references - baselineReferences_ - BoundTopLevelLayers());
}

}  // namespace Zan
