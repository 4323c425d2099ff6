/*
 * Wraps one Direct3D 9 device. It creates the device with a fallback chain, switches between
 * windowed and full-screen modes, and calls registered callbacks before and after each reset.
 * Device work goes through SendCommand, which runs a numbered command in one of three places: on
 * the window's thread, on a private device thread fed by a locked queue and a latch, or directly
 * when neither applies. ExecuteCommand maps each code to CreateDevice, ReleaseDevice, a
 * cooperative-level test or ChangeMode. Mode changes are staged in pendingParameters_ and copied
 * into presentParameters_ only after Reset succeeds, and restore callbacks are handed out as
 * shared_ptr holders whose deleter unregisters them.
 */
#include "platform/graphics/D3D9Device.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/DeviceWindow.h"
#include "host/d3d9/RenderingContext.h"
#include "host/os/DisplayModes.h"
#include "host/window/MessageBox.h"
#include "host/window/WindowPlace.h"
#include "host/window/WindowThreadCall.h"
#include "platform/graphics/RestoreCallback.h"

namespace GX4 {

// Set by the first Create that succeeds while it is null. Destroy clears it only if it still
// points at this device.
std::atomic<D3D9Device*> CurrentD3D9Device{nullptr};

namespace {

// Below either minimum, CreateDevice shows a warning box but still goes on to create the device.
constexpr DWORD kMinimumVertexShader = D3DVS_VERSION(2, 0);
constexpr DWORD kMinimumPixelShader = D3DPS_VERSION(2, 0);
// Limit on the 1 ms cooperative-level polls in ChangeMode, so a device that stays lost gives up
// after about 60 ms.
constexpr int kResettablePolls = 60;
// Exact refresh rate and depth that a listed display mode needs before BuildPresentParameters
// picks it for full screen.
constexpr UINT kFullScreenRefreshRate = 60;
constexpr UINT kFullScreenBitsPerPixel = 32;

// "ご使用の環境では正常に描画ができません" in code page 932.
constexpr char kShaderWarning[] =
    "\x82\xB2\x8E\x67\x97\x70\x82\xCC\x8A\xC2\x8B\xAB\x82\xC5\x82\xCD\x90\xB3\x8F\xED\x82\xC9\x95\x60\x89\xE6"
    "\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";

void SleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

D3D9Device::D3D9Device() = default;

D3D9Device::~D3D9Device()
{
    Destroy();
    std::lock_guard lock(queueMutex_);
    commandQueue_.clear();
    restoreTargets_.clear();
}

IDirect3DDevice9* D3D9Device::GetDevice() { return device_; }

HWND D3D9Device::GetWindow() { return presentParameters_.hDeviceWindow; }

bool D3D9Device::Create(HWND window, std::int32_t width, std::int32_t height, bool vsync)
{
    // Each failure below releases the Direct3D object again and leaves direct3D_ null, which
    // Destroy reads as nothing to do.
    direct3D_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3D_) {
        return false;
    }
    if (FAILED(direct3D_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &displayMode_))) {
        direct3D_->Release();
        direct3D_ = nullptr;
        return false;
    }
    // Commands of a device with a window go to the window's thread (Host::RunOnWindowThread);
    // without one a device thread of its own runs them.
    if (!window) {
        // Started before the first command is sent, since SendCommand queues to this thread
        // whenever it is joinable and there is no window.
        deviceThread_ = std::thread([this] { DeviceThreadMain(); });
    }
    presentParameters_ = D3DPRESENT_PARAMETERS{};
    presentParameters_.BackBufferWidth = static_cast<UINT>(width);
    presentParameters_.BackBufferHeight = static_cast<UINT>(height);
    // A zero size makes the back buffer take its size from the window through
    // ResolveBackBufferSize. screenWidth_ and screenHeight_ still keep the values passed in.
    if (width == 0 || height == 0) {
        D3DPRESENT_PARAMETERS client{};
        client.hDeviceWindow = window;
        Host::ResolveBackBufferSize(client);
        presentParameters_.BackBufferWidth = client.BackBufferWidth;
        presentParameters_.BackBufferHeight = client.BackBufferHeight;
    }
    presentParameters_.BackBufferFormat = displayMode_.Format;
    presentParameters_.BackBufferCount = 1;
    presentParameters_.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParameters_.MultiSampleQuality = 0;
    presentParameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters_.hDeviceWindow = window;
    presentParameters_.Windowed = 1;
    presentParameters_.EnableAutoDepthStencil = 1;
    presentParameters_.AutoDepthStencilFormat = D3DFMT_D24S8;
    presentParameters_.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    presentParameters_.FullScreen_RefreshRateInHz = 0;
    presentParameters_.PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // pendingParameters_ is what a change-mode command applies, so starting it equal to the
    // current parameters makes such a command a plain reset.
    pendingParameters_ = presentParameters_;
    screenWidth_ = width;
    screenHeight_ = height;

    // A nonzero result means one of the device-creation attempts succeeded.
    if (SendCommand(kCommandCreateDevice) != 0) {
        D3D9Device* none = nullptr;
        CurrentD3D9Device.compare_exchange_strong(none, this);
        return true;
    }
    // The release command also ends the device thread, so the join below returns. With a window,
    // it only finds device_ null.
    SendCommand(kCommandReleaseDevice);
    if (deviceThread_.joinable()) {
        deviceThread_.join();
    }
    direct3D_->Release();
    direct3D_ = nullptr;
    return false;
}

void D3D9Device::Destroy()
{
    if (!direct3D_) {
        return;
    }
    D3D9Device* self = this;
    // Clears the global only when this device is the current one; any other device stored there
    // stays.
    CurrentD3D9Device.compare_exchange_strong(self, nullptr);
    // The device is released here on the caller's thread. The release command that follows is sent
    // only to end the device thread.
    ReleaseDevice();
    if (!presentParameters_.hDeviceWindow && deviceThread_.joinable()) {
        SendCommand(kCommandReleaseDevice);
        deviceThread_.join();
    }
    direct3D_->Release();
    direct3D_ = nullptr;
}

void D3D9Device::Attach(IDirect3DDevice9* device)
{
    // A null device is ignored. Otherwise this wrapper takes a reference of its own, and fetches
    // the device's Direct3D object when it holds none.
    if (!device) {
        return;
    }
    device->AddRef();
    device_ = device;
    if (!direct3D_) {
        device->GetDirect3D(&direct3D_);
    }
}

std::shared_ptr<RestoreCallback> D3D9Device::CreateRestoreCallback(std::function<void()> lost,
                                                                   std::function<void()> restore)
{
    // Requires this device to be owned by a shared_ptr already. The deleter's copy keeps the
    // device alive until every callback holder made here is gone, so unregistering never reaches a
    // destroyed device.
    std::shared_ptr<D3D9Device> self = shared_from_this();
    auto* callback = new RestoreCallback{std::move(lost), std::move(restore)};
    std::shared_ptr<RestoreCallback> holder(callback, [self](RestoreCallback* dying) {
        self->RemoveRestoreTarget(dying);
        delete dying;
    });
    AddRestoreTarget(callback);
    return holder;
}

void D3D9Device::AddRestoreTarget(RestoreCallback* callback)
{
    std::lock_guard lock(restoreMutex_);
    const auto same = [callback](const RestoreTarget& target) { return target.callback == callback; };
    if (std::find_if(restoreTargets_.begin(), restoreTargets_.end(), same) == restoreTargets_.end()) {
        // A pointer already listed is not added twice. The registration number, new for each add,
        // lets CallRestoreTargets tell a new callback apart from an ended one that had the same
        // address.
        restoreTargets_.push_back(RestoreTarget{callback, ++registrations_});
    }
}

void D3D9Device::RemoveRestoreTarget(RestoreCallback* callback)
{
    std::lock_guard lock(restoreMutex_);
    const auto same = [callback](const RestoreTarget& target) { return target.callback == callback; };
    const auto found = std::find_if(restoreTargets_.begin(), restoreTargets_.end(), same);
    if (found != restoreTargets_.end()) {
        restoreTargets_.erase(found);
    }
}

void D3D9Device::NotifyLost()
{
    CallRestoreTargets(&RestoreCallback::lost);
}

void D3D9Device::NotifyRestore()
{
    CallRestoreTargets(&RestoreCallback::restore);
}

void D3D9Device::CallRestoreTargets(std::function<void()> RestoreCallback::*which)
{
    // The list stays locked for the whole walk, in registration order. A function may still
    // create or drop callbacks (the lock is recursive): the walk goes over the list as it was,
    // skipping registrations that have ended meanwhile, so a dropped callback is never called
    // (not even when a new one is made at its address).
    std::lock_guard lock(restoreMutex_);
    // Example: a callback at address X registered as 3 is dropped by an earlier function, and a
    // new one lands at X as 5. The copied entry (X, 3) is then not found and is skipped, while (X,
    // 5) is not in the copy and waits for the next notification.
    const std::vector<RestoreTarget> walk = restoreTargets_;
    for (const RestoreTarget& entry : walk) {
        const auto same = [&entry](const RestoreTarget& target) {
            return target.callback == entry.callback && target.registration == entry.registration;
        };
        if (std::find_if(restoreTargets_.begin(), restoreTargets_.end(), same) == restoreTargets_.end()) {
            continue;
        }
        // Empty functions are skipped.
        if (entry.callback->*which) {
            (entry.callback->*which)();
        }
    }
}

bool D3D9Device::TestCooperativeLevel()
{
    // Only D3D_OK gives true; a lost device, or one waiting for a reset, gives false.
    return SendCommand(kCommandTestCooperativeLevel) == D3D_OK;
}

bool D3D9Device::ApplyPresentParameters()
{
    // Re-applies the current parameters, which resets the device with its present settings.
    pendingParameters_ = presentParameters_;
    return SendCommand(kCommandChangeMode) > 0;
}

bool D3D9Device::IsFullScreen() { return presentParameters_.Windowed == 0; }

bool D3D9Device::IsVSync() { return presentParameters_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE; }

bool D3D9Device::SetScreenMode(bool fullScreen, bool vsync)
{
    // A full-screen request that no display mode can satisfy fails here instead of resetting
    // the device unchanged and reporting success.
    if (!BuildPresentParameters(fullScreen, vsync)) {
        return false;
    }
    return SendCommand(kCommandChangeMode) > 0;
}

bool D3D9Device::ToggleScreenMode()
{
    // A windowed device asks for full screen and a full-screen one for a window, keeping the
    // current vsync choice.
    return SetScreenMode(presentParameters_.Windowed == 1, IsVSync());
}

void D3D9Device::SetScreenSize(std::int32_t width, std::int32_t height)
{
    // Only records the size. It takes effect at the next SetScreenMode, which builds back-buffer
    // sizes from it.
    screenWidth_ = width;
    screenHeight_ = height;
}

void D3D9Device::GetScreenSize(std::int32_t* width, std::int32_t* height)
{
    if (width) {
        *width = screenWidth_;
    }
    if (height) {
        *height = screenHeight_;
    }
}

void D3D9Device::GetBackBufferSize(std::int32_t* width, std::int32_t* height)
{
    if (width) {
        *width = static_cast<std::int32_t>(presentParameters_.BackBufferWidth);
    }
    if (height) {
        *height = static_cast<std::int32_t>(presentParameters_.BackBufferHeight);
    }
}

// Runs on the caller's thread and does not wait for the device to become resettable. Lost
// callbacks run even with no device, and restore callbacks are skipped when the reset fails.
bool D3D9Device::Reset()
{
    NotifyLost();
    if (!device_) {
        return false;
    }
    if (FAILED(device_->Reset(&presentParameters_))) {
        return false;
    }
    NotifyRestore();
    return true;
}

std::int32_t D3D9Device::SendCommand(std::int32_t code)
{
    if (presentParameters_.hDeviceWindow) {
        std::int32_t result = 0;
        // The caller waits while the window's thread may draw (lost and restore callbacks), and
        // that thread then goes back to its messages: each lets go of the context on its side.
        Host::LetGoOfRenderingContext(device_);
        // The result is written on the window's thread and captured by reference, so it is read
        // only after the call has come back.
        Host::RunOnWindowThread([&] {
            result = ExecuteCommand(code);
            Host::LetGoOfRenderingContext(device_);
        });
        return result;
    }
    if (!deviceThread_.joinable()) {
        // An attached device has no thread of its own: the command runs on the caller's.
        return ExecuteCommand(code);
    }
    std::int32_t result = 0;  // stays 0 when the thread discards the message
    // The latch keeps this thread asleep until the device thread counts it down, either after
    // writing result or after discarding the message on release.
    std::latch barrier(1);
    {
        std::lock_guard lock(queueMutex_);
        commandQueue_.push_back(Message{code, &barrier, &result});
    }
    queueChanged_.notify_one();
    barrier.wait();
    return result;
}

std::int32_t D3D9Device::ExecuteCommand(std::int32_t code)
{
    switch (code) {
    case kCommandCreateDevice: return CreateDevice();
    case kCommandReleaseDevice: ReleaseDevice(); return 0;
    case kCommandTestCooperativeLevel:
        // Without a device, the test reports an internal driver error, so TestCooperativeLevel
        // gives false.
        return device_ ? device_->TestCooperativeLevel() : D3DERR_DRIVERINTERNALERROR;
    // Applies pendingParameters_, which the sender must have filled before sending this code.
    case kCommandChangeMode: return ChangeMode(pendingParameters_);
    default: return 0;
    }
}

std::int32_t D3D9Device::CreateDevice()
{
    D3DCAPS9 caps{};
    // Caps are read for the HAL device only; the REF attempt below is tried whatever they say.
    direct3D_->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    if (caps.VertexShaderVersion < kMinimumVertexShader || caps.PixelShaderVersion < kMinimumPixelShader) {
        MessageBoxA(presentParameters_.hDeviceWindow, kShaderWarning, "warning", MB_OK);
    }
    struct Attempt {
        D3DDEVTYPE type;
        DWORD flags;
    };
    // Tried in order: hardware vertex processing, then software vertex processing on the same
    // hardware, then the reference device. The first to succeed wins.
    static const Attempt kAttempts[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED},
    };
    for (const Attempt& attempt : kAttempts) {
        // The device writes the sizes it chose back into the parameters.
        if (SUCCEEDED(direct3D_->CreateDevice(D3DADAPTER_DEFAULT, attempt.type, presentParameters_.hDeviceWindow,
                                              attempt.flags, &presentParameters_, &device_))) {
            return 1;
        }
    }
    // After all three attempts fail, device_ stays null, so the other commands see no device.
    device_ = nullptr;
    return 0;
}

void D3D9Device::ReleaseDevice()
{
    if (device_) {
        device_->Release();
        device_ = nullptr;
    }
}

// Parameters are taken by value, so Reset writes into the copy and presentParameters_ still holds
// the old values for the comparison below.
std::int32_t D3D9Device::ChangeMode(D3DPRESENT_PARAMETERS parameters)
{
    if (!device_) {
        return 0;
    }
    HRESULT level = device_->TestCooperativeLevel();
    // Waits while the device is lost. D3DERR_DEVICENOTRESET ends the wait too, because the device
    // can be reset in that state.
    for (int polls = 0; level != D3D_OK && level != D3DERR_DEVICENOTRESET; ++polls) {
        if (polls == kResettablePolls) {
            return 0;
        }
        SleepOneMillisecond();
        level = device_->TestCooperativeLevel();
    }
    NotifyLost();
    // On failure, lost callbacks have run but restore callbacks have not, and presentParameters_
    // keeps its old values.
    if (FAILED(device_->Reset(&parameters))) {
        return 0;
    }
    NotifyRestore();
    // The window is touched only when the mode or back-buffer size changed. Example: going from
    // 800x600 windowed to 1280x720 windowed resizes the client area, while going full screen skips
    // the resize.
    if (parameters.hDeviceWindow && (parameters.Windowed != presentParameters_.Windowed ||
                                     parameters.BackBufferWidth != presentParameters_.BackBufferWidth ||
                                     parameters.BackBufferHeight != presentParameters_.BackBufferHeight)) {
        // The window frame is the window system's: the client area gets the back-buffer size
        // where it is (the screen-mode switch puts it back where the player had it); full screen
        // covers the display already.
        if (parameters.Windowed) {
            Host::ResizeClientInPlace(parameters.hDeviceWindow, static_cast<int>(parameters.BackBufferWidth),
                                      static_cast<int>(parameters.BackBufferHeight));
        }
    }
    // Stored only after a successful reset, so the getters describe the mode last applied.
    presentParameters_ = parameters;
    return 1;
}

bool D3D9Device::BuildPresentParameters(bool fullScreen, bool vsync)
{
    // Starts from the current parameters, so fields not set below, such as the window and the
    // depth-stencil setup, carry over.
    pendingParameters_ = presentParameters_;
    const UINT interval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!fullScreen) {
        pendingParameters_.Windowed = 1;
        // Windowed mode uses the recorded screen size, for example 1280x720, as the back buffer,
        // in the desktop's format.
        pendingParameters_.BackBufferWidth = static_cast<UINT>(screenWidth_);
        pendingParameters_.BackBufferHeight = static_cast<UINT>(screenHeight_);
        pendingParameters_.BackBufferFormat = displayMode_.Format;
        pendingParameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pendingParameters_.FullScreen_RefreshRateInHz = 0;
        pendingParameters_.PresentationInterval = interval;
        return true;
    }
    // Example: a 1280x720 screen needs a listed mode of 1280x720 at 60 Hz and 32 bits per pixel;
    // the first such entry wins.
    for (const Host::DisplaySetting& setting : Host::ListDisplaySettings(presentParameters_.hDeviceWindow)) {
        if (setting.width == static_cast<UINT>(screenWidth_) && setting.height == static_cast<UINT>(screenHeight_) &&
            setting.refreshRate == kFullScreenRefreshRate && setting.bitsPerPixel == kFullScreenBitsPerPixel) {
            pendingParameters_.Windowed = 0;
            pendingParameters_.BackBufferWidth = static_cast<UINT>(screenWidth_);
            pendingParameters_.BackBufferHeight = static_cast<UINT>(screenHeight_);
            pendingParameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
            pendingParameters_.FullScreen_RefreshRateInHz = kFullScreenRefreshRate;
            pendingParameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
            pendingParameters_.PresentationInterval = interval;
            return true;
        }
    }
    // Without that exact mode (a virtual display, another size, a refresh rate reported as 0)
    // the desktop's own mode serves when the screen size fits in it: the picture is then
    // letterboxed inside it, as in a larger mode chosen on purpose.
    const std::optional<Host::DisplayMode> desktop = Host::DesktopDisplayMode(presentParameters_.hDeviceWindow);
    // Example: on a 1920x1080 desktop, a 1280x720 screen gets a 1920x1080 back buffer at the
    // desktop's refresh rate, while a 2560x1440 screen fails. A zero or negative screen size fails
    // before the unsigned comparisons.
    if (!desktop || screenWidth_ <= 0 || screenHeight_ <= 0 || desktop->width < static_cast<DWORD>(screenWidth_) ||
        desktop->height < static_cast<DWORD>(screenHeight_)) {
        return false;
    }
    pendingParameters_.Windowed = 0;
    pendingParameters_.BackBufferWidth = desktop->width;
    pendingParameters_.BackBufferHeight = desktop->height;
    pendingParameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
    pendingParameters_.FullScreen_RefreshRateInHz = desktop->refreshRate;
    pendingParameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pendingParameters_.PresentationInterval = interval;
    return true;
}

void D3D9Device::DeviceThreadMain()
{
    for (;;) {
        Message message;
        {
            std::unique_lock lock(queueMutex_);
            // The predicate covers spurious wakeups. The command then runs outside the lock, so
            // senders can queue more messages meanwhile.
            queueChanged_.wait(lock, [this] { return !commandQueue_.empty(); });
            message = commandQueue_.front();
            commandQueue_.pop_front();
        }
        const std::int32_t result = ExecuteCommand(message.code);
        // The result is written before the count-down, so the sender reads the final value once
        // its wait returns.
        if (message.result) {
            *message.result = result;
        }
        if (message.barrier) {
            message.barrier->count_down();
        }
        // A release command ends the thread, which lets Create and Destroy join it.
        if (message.code == kCommandReleaseDevice) {
            // Whatever is still queued is released unrun; its senders read 0.
            std::lock_guard lock(queueMutex_);
            for (Message& left : commandQueue_) {
                if (left.barrier) {
                    left.barrier->count_down();
                }
            }
            commandQueue_.clear();
            return;
        }
    }
}

}  // namespace GX4
