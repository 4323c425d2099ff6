/*
 * Gathers the engine's services (graphics, input, sound, FX, IME, renderer) behind ISystem and
 * runs one background worker thread fed from a locked task queue. Update fires the per-tick
 * signal, which polls input, calls the scripts' global update function and runs one-shot slots
 * such as finished-task callbacks. PostTaskWithCallback keeps each script callback in a
 * game-thread map under a number; the worker carries only that number and connects a one-shot slot
 * that delivers the result on the next tick. Draw and DrawScriptFunction take drawMutex_. Release
 * takes things apart in order: disconnect the signal, drop queued tasks, join the worker,
 * disconnect again, mark released, then drop the script table and services.
 */
#include "app/system/System.h"

#include "app/ime/IME.h"
#include "core/system/SystemReference.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/ServiceList.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/SystemFunctions.h"
#include "app/system/ScriptClassList.h"
#include "effect/manager/IFX.h"
#include "engine/render/IManager.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DStateBlock9.h"
#include "host/d3d9/IDirect3DSurface9.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/effect/EmbeddedEffects.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/input/IInput.h"

#include <cmath>
#include <exception>

namespace Orrery {
namespace {

// GetKeyboardState scans codes 0 to 255.
constexpr int kKeyCount = 256;
// Axis codes 256 to 263, eight in all, handed to GetAxisValue.
constexpr std::int32_t kFirstAxisCode = 256;
constexpr std::int32_t kLastAxisCode = 263;
// Compared with the magnitude, so -0.7 counts as deflected and 0.5 does not.
constexpr float kAxisThreshold = 0.5f;
// Direction codes 512 to 528, seventeen in all, checked before the plain buttons 0 to 31.
constexpr std::int32_t kFirstDirectionCode = 512;
constexpr std::int32_t kLastDirectionCode = 528;
constexpr std::int32_t kButtonCount = 32;
// Work texture 0 is 256 by 256 and texture 1 is 512 by 512, in the order SetGraphics pushes them.
constexpr std::uint32_t kSmallWorkTextureSize = 256;
constexpr std::uint32_t kLargeWorkTextureSize = 512;

// Null when there is no graphics object or its device holder is empty.
IDirect3DDevice9* Direct3DDeviceOf(const std::shared_ptr<GX4::IGraphics>& graphics)
{
    if (!graphics || !*graphics->GetDevice())
        return nullptr;
    return (*graphics->GetDevice())->GetDevice();
}

// Captures the whole device state, with render target 0 and the depth-stencil surface (which a
// state block leaves out), and puts them back when it goes out of scope.
class SavedDeviceState {
public:
    explicit SavedDeviceState(IDirect3DDevice9* device) : device_(device)
    {
        if (device_ == nullptr)
            return;
        // Each capture that fails is nulled so the destructor skips it.
        if (FAILED(device_->CreateStateBlock(D3DSBT_ALL, &block_)))
            block_ = nullptr;
        if (FAILED(device_->GetRenderTarget(0, &target_)))
            target_ = nullptr;
        if (FAILED(device_->GetDepthStencilSurface(&depthStencil_)))
            depthStencil_ = nullptr;
    }
    ~SavedDeviceState()
    {
        if (device_ == nullptr)
            return;
        // Binding a target resets the viewport: the targets go back before the states.
        if (target_ != nullptr) {
            device_->SetRenderTarget(0, target_);
            target_->Release();
        }
        // Called even with a null surface, so a pass that started without depth-stencil ends
        // without one.
        device_->SetDepthStencilSurface(depthStencil_);
        if (depthStencil_ != nullptr)
            depthStencil_->Release();
        if (block_ != nullptr) {
            // The state block goes last, after the targets, so its viewport survives.
            block_->Apply();
            block_->Release();
        }
    }
    SavedDeviceState(const SavedDeviceState&) = delete;
    SavedDeviceState& operator=(const SavedDeviceState&) = delete;

private:
    IDirect3DDevice9* device_;
    IDirect3DStateBlock9* block_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
    IDirect3DSurface9* depthStencil_ = nullptr;
};


}  // namespace

std::shared_ptr<System> System::Create()
{
    // CreateKey is private, so only this function can name the constructor.
    return std::make_shared<System>(CreateKey{});
}

void System::SetInstance(std::shared_ptr<ISystem> system)
{
    SystemReference::Set(std::move(system));
}

std::shared_ptr<ISystem> System::GetInstance()
{
    return SystemReference::Get();
}

// worker_ is declared last, so the thread starts only after the mutex, condition and queue exist.
System::System(CreateKey)
    : scriptTable_(std::make_unique<Sqrat::Table>()), worker_([this] { WorkerThreadMain(); })
{
    serviceNode_.object = static_cast<ISystem*>(this);
    // FromVM finds the system on the service list by this type.
    serviceNode_.type = &typeid(ISystem);
}

System::~System()
{
    {
        std::lock_guard lock(workerMutex_);
        // Queued tasks that have not started are dropped unrun; join waits only for the running
        // one.
        workerStopping_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::shared_ptr<ISystem> System::GetShared()
{
    return shared_from_this();
}

void System::WorkerThreadMain()
{
    for (;;) {
        Task task;
        {
            // The queue is tested under the mutex, so a task posted just before the wait
            // still wakes the worker.
            std::unique_lock lock(workerMutex_);
            workerWake_.wait(lock, [this] { return workerStopping_ || !tasks_.empty(); });
            if (workerStopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Catching here keeps the worker alive after a task throws.
        try {
            task();
        } catch (const std::exception& error) {
            ReportScriptError("background task", error);
        } catch (...) {
            ReportScriptError("background task", "unknown error");
        }
    }
}

void System::PostTask(Task task)
{
    {
        std::lock_guard lock(workerMutex_);
        tasks_.push_back(std::move(task));
    }
    // Notified after the lock is released, so the worker does not wake into a held mutex.
    workerWake_.notify_one();
}

void System::DiscardTask(Task task)
{
    // Destroys the callable here, on the calling thread, without running it.
    task = nullptr;
}

UpdateSignal* System::GetUpdateSignal()
{
    return &updateSignal_;
}

void System::Update()
{
    updateSignal_();
}

void System::SetGraphics(const std::shared_ptr<GX4::IGraphics>& graphics)
{
    graphics_ = graphics;
    // An empty graphics object is kept but creates nothing.
    if (!graphics_)
        return;
    const GX4::D3D9Effect::EmbeddedEffect effect = GX4::D3D9Effect::SpriteEffectData();
    // Effect 0 is the sprite effect; each call with graphics appends one effect and two textures.
    effects_.push_back(graphics_->CreateEffect(effect.bytes, effect.length));
    workTextures_.push_back(
        graphics_->CreateRenderTexture(kSmallWorkTextureSize, kSmallWorkTextureSize, D3DFMT_A8R8G8B8));
    workTextures_.push_back(
        graphics_->CreateRenderTexture(kLargeWorkTextureSize, kLargeWorkTextureSize, D3DFMT_A8R8G8B8));
}

void System::SetInput(const std::shared_ptr<GX4::IInput>& input)
{
    input_ = input;
    if (!input_)
        return;
    // The slot holds only a weak reference, so it does not keep the input alive; each call
    // connects one more slot.
    std::weak_ptr<GX4::IInput> weakInput = input_;
    updateSignal_.connect(kInputPollGroup, [weakInput] {
        if (auto polled = weakInput.lock())
            polled->Update();
    });
}

void System::SetSound(const std::shared_ptr<GX4::ISound>& sound)
{
    sound_ = sound;
}

void System::SetFX(const std::shared_ptr<IFX>& fx)
{
    fx_ = fx;
}

void System::CreateRenderer(const Sqrat::Table& table, const std::shared_ptr<GX4::IGraphics>& graphics)
{
    renderer_ = Renderer::CreateManager();
    // A copy, because Initialize takes a non-const table.
    Sqrat::Table target = table;
    renderer_->Initialize(target, graphics);
}

void System::InitIME(HWND window)
{
    ime_ = std::make_shared<GX4::IME>();
    ime_->Init(window);
}

void System::SetWindowHandle(HWND window)
{
    window_ = window;
}

// The getters hand out the member's address, so callers see any later replacement.
std::shared_ptr<GX4::IGraphics>* System::GetGraphics()
{
    return &graphics_;
}

std::shared_ptr<GX4::IInput>* System::GetInput()
{
    return &input_;
}

std::shared_ptr<GX4::ISound>* System::GetSound()
{
    return &sound_;
}

std::shared_ptr<GX4::IME>* System::GetIME()
{
    return &ime_;
}

HSQUIRRELVM* System::GetVM()
{
    return &vm_;
}

Sqrat::Table* System::GetScriptTable()
{
    return scriptTable_.get();
}

HWND System::GetWindowHandle()
{
    return window_;
}

std::shared_ptr<GX4::D3D9Effect::Resource>* System::GetEffect(int index)
{
    return &effects_[static_cast<std::size_t>(index)];
}

GX4::TextureHandle* System::GetWorkTexture(int index)
{
    return &workTextures_[static_cast<std::size_t>(index)];
}

std::shared_ptr<IFX>* System::GetFX()
{
    return &fx_;
}

std::shared_ptr<GX4::IGraphicsContext>* System::GetGraphicsContext()
{
    // Answers an empty holder, so callers can always dereference the pointer but must test what it
    // holds.
    if (!graphics_)
        return &noContext_;
    return graphics_->GetContext();
}

void System::Draw()
{
    // Tested before the lock, so a system without a renderer never blocks.
    if (!renderer_)
        return;
    std::lock_guard lock(drawMutex_);
    if (!renderer_->HasRenderFunction())
        return;
    if (graphics_ && *graphics_->GetContext())
        (*graphics_->GetContext())->InvalidateStateCache();
    try {
        renderer_->CallRenderFunction();
    } catch (const std::exception& error) {
        ReportScriptError("render function", error);
    }
    // Runs after a script error too.
    RestoreScreenTarget();
}

// The render function may leave a render target bound: what the frame draws after it (layout
// documents, letterbox bars) and its present must reach the back buffer.
void System::RestoreScreenTarget()
{
    if (!graphics_ || !*graphics_->GetContext())
        return;
    GX4::IGraphicsContext& context = **graphics_->GetContext();
    context.SetRenderTarget(0, *context.GetDefaultRenderTarget());
    // The depth-stencil surface goes back through the raw device and is skipped when there is
    // none.
    if (IDirect3DDevice9* device = Direct3DDeviceOf(graphics_))
        device->SetDepthStencilSurface((*context.GetDefaultDepthStencil())->Get());
}

void System::DrawScriptFunction(const char* name)
{
    if (!renderer_)
        return;
    std::lock_guard lock(drawMutex_);
    // The named function changes device state that the caller's own drawing relies on.
    SavedDeviceState saved(Direct3DDeviceOf(graphics_));
    try {
        renderer_->Render(name);
    } catch (const std::exception& error) {
        ReportScriptError("render function", error);
    }
}

bool System::IsPushKey(int)
{
    // Always false, whatever key is asked.
    return false;
}

bool System::IsKeyDown(int key)
{
    // The key is cut to a byte: 257 reads key 1.
    return input_ && input_->IsKeyDown(static_cast<BYTE>(key));
}

int System::GetKeyboardState()
{
    // The lowest key code that is down, or -1 when none is or there is no input.
    if (!input_)
        return -1;
    for (int key = 0; key < kKeyCount; ++key) {
        if (input_->IsKeyDown(static_cast<BYTE>(key)))
            return key;
    }
    return -1;
}

int System::GetJoyAxisState()
{
    if (!input_)
        return -1;
    const std::int32_t pads = input_->GetDeviceCount();
    for (std::int32_t pad = 0; pad < pads; ++pad) {
        const DIJOYSTATE* state = input_->GetDeviceState(static_cast<BYTE>(pad));
        // The first pad and axis in scan order wins: pad 0 at -0.7 on code 257 returns 257.
        for (std::int32_t code = kFirstAxisCode; code <= kLastAxisCode; ++code) {
            if (std::fabs(input_->GetAxisValue(state, code)) > kAxisThreshold)
                return code;
        }
    }
    return -1;
}

int System::GetJoyButtonState()
{
    if (!input_)
        return -1;
    const std::int32_t pads = input_->GetDeviceCount();
    for (std::int32_t pad = 0; pad < pads; ++pad) {
        const DIJOYSTATE* state = input_->GetDeviceState(static_cast<BYTE>(pad));
        // A pad without state is skipped.
        if (state == nullptr)
            continue;
        // A pad pressing both a direction and a button answers the direction code.
        for (std::int32_t code = kFirstDirectionCode; code <= kLastDirectionCode; ++code) {
            if (input_->IsButtonDown(state, code))
                return code;
        }
        for (std::int32_t button = 0; button < kButtonCount; ++button) {
            if (input_->IsButtonDown(state, button))
                return button;
        }
    }
    return -1;
}

}  // namespace Orrery

namespace Orrery {

void System::AttachScriptTable(const Sqrat::Table& table)
{
    *scriptTable_ = table;
    // The machine is taken from the table, so the service list and the release hooks use that
    // table's machine.
    vm_ = scriptTable_->GetVM();
    // Registers on the machine once, however often a table is attached.
    if (!registeredOnVM_) {
        AppendService(vm_, serviceNode_);
        registeredOnVM_ = true;
    }
    released_ = false;
    RegisterScriptFunctions(*scriptTable_);
    RegisterScriptClasses(*scriptTable_);
    // Each call connects another global-update slot.
    updateSignal_.connect(kGlobalUpdateGroup, [this] { CallGlobalUpdateFunction(); });
}

void System::AttachRootTable(HSQUIRRELVM vm)
{
    AttachScriptTable(Sqrat::RootTable(vm));
}

void System::RegisterScriptFunctions(Sqrat::Table& table)
{
    RegisterSystemFunctions(table);
}

void System::RegisterScriptClasses(Sqrat::Table& table)
{
    for (const ScriptClassRegistration& registration : ScriptClassRegistrations()) {
        if (registration.registerClasses != nullptr)
            registration.registerClasses(table);
    }
}

void System::SetGlobalUpdateFunction(const Sqrat::Object& value)
{
    globalUpdateFunction_.reset();
    // Any value but a script closure, null included, leaves no update function.
    if (value.GetType() == OT_CLOSURE)
        globalUpdateFunction_ = std::make_unique<Sqrat::Function>(*scriptTable_, value);
}

void System::CallGlobalUpdateFunction()
{
    if (!globalUpdateFunction_ || globalUpdateFunction_->IsNull())
        return;
    // A copy: the function may replace itself while it runs.
    const Sqrat::Function function = *globalUpdateFunction_;
    try {
        function.Execute();
    } catch (const std::exception& error) {
        ReportScriptError("global update function", error);
    }
}

void System::PostTaskWithCallback(TaskWithResult task, const Sqrat::Object& callback)
{
    // The callback's script references stay on the game thread: the worker carries only a
    // number, and the callback is taken out of the table (and given back) on the game thread.
    std::uint64_t callbackId = 0;
    if (callback.GetType() == OT_CLOSURE) {
        // Ids start at 1; 0 marks a task without a callback.
        callbackId = ++lastCallbackId_;
        pendingCallbacks_.emplace(callbackId, Sqrat::Function(*scriptTable_, callback));
    }
    // The task runs on this system's own worker, which the system joins before it goes, so the
    // task may use `this` without holding the system alive.
    PostTask([this, task = std::move(task), callbackId] {
        bool result = false;
        try {
            result = task();
        } catch (const std::exception& error) {
            ReportScriptError("background task", error);
        } catch (...) {
            ReportScriptError("background task", "unknown error");
        }
        // Connected from the worker; the slot runs at the next firing on the game thread.
        if (callbackId != 0)
            ConnectOnce(updateSignal_, [this, callbackId, result] { DeliverCallback(callbackId, result); });
    });
}

void System::DeliverCallback(std::uint64_t callbackId, bool result)
{
    // Absent once Release has cleared the map, and then nothing is called.
    const auto found = pendingCallbacks_.find(callbackId);
    if (found == pendingCallbacks_.end())
        return;
    const Sqrat::Function function = std::move(found->second);
    // Taken out before the call, so the callback may post new tasks and touch the map.
    pendingCallbacks_.erase(found);
    function.Execute(result);
}

void System::DetachScriptObject(Sqrat::Object& object)
{
    // After Release the handle is reset without giving back its reference.
    if (released_)
        sq_resetobject(&object.GetObject());
}

void System::DetachScriptFunction(Sqrat::Function& function)
{
    if (released_) {
        sq_resetobject(&function.GetEnv());
        sq_resetobject(&function.GetFunc());
    }
}

void System::ReleaseScriptHandle(HSQOBJECT& handle)
{
    // The reference is given back only while attached to a machine; the handle is reset either
    // way.
    if (!released_ && vm_ != nullptr)
        sq_release(vm_, &handle);
    sq_resetobject(&handle);
}

void System::Release()
{
    updateSignal_.disconnect_all_slots();
    // Tasks are swapped out under the lock and destroyed outside it.
    std::deque<Task> discarded;
    {
        std::lock_guard lock(workerMutex_);
        discarded.swap(tasks_);
    }
    discarded.clear();
    globalUpdateFunction_.reset();
    {
        std::lock_guard lock(workerMutex_);
        workerStopping_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    // A task that finished while the worker was stopping may have connected its callback.
    updateSignal_.disconnect_all_slots();
    pendingCallbacks_.clear();
    // Set before the script table, renderer and FX are dropped, so any detach or release hook they
    // reach resets handles instead of releasing them.
    released_ = true;
    *scriptTable_ = Sqrat::Table();
    renderer_.reset();
    fx_.reset();
    if (registeredOnVM_) {
        // vm_ is still set here, so the node comes off the same machine it went on.
        RemoveService(vm_, serviceNode_);
        registeredOnVM_ = false;
    }
    effects_.clear();
    graphics_.reset();
    input_.reset();
    sound_.reset();
    if (ime_) {
        ime_->End();
        ime_.reset();
    }
    window_ = nullptr;
}

ISystem* System::FromVM(HSQUIRRELVM vm)
{
    // Null when no system is registered on vm.
    return FindService<ISystem>(vm);
}

}  // namespace Orrery
