/*
 * Implements the Direct3D 9 entry object on top of SDL's video subsystem. Direct3DCreate9 starts
 * the subsystem and returns the object, and the object's destructor calls QuitVideoSubsystem. Only
 * the default adapter answers. Its display mode comes from a test override if one is set, then
 * from SDL's desktop mode, then from a fixed 1920 x 1080 mode when SDL reports none. Both the caps
 * query and device creation read the test hooks' current caps, and creation hands the window, caps
 * and parameters on to Device9::Create.
 */
#include "host/d3d9/Direct3D9.h"

#include <SDL2/SDL.h>

#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/Device9.h"
#include "host/d3d9/VideoSubsystem.h"

namespace Host {

namespace {

// A display that reports no mode (the headless driver) is taken as this one.
constexpr D3DDISPLAYMODE kHeadlessMode{1920, 1080, 60, D3DFMT_X8R8G8B8};

}  // namespace

// The object holds the video subsystem (SDL counts its users).
Direct3D9::Direct3D9() = default;

Direct3D9::~Direct3D9()
{
    QuitVideoSubsystem();
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode) {
        return D3DERR_INVALIDCALL;
    }
    if (const auto forced = D3D9TestHooks::DisplayModeOverride()) {
        *mode = *forced;
        return D3D_OK;
    }
    // SDL gives a refresh rate of 0 when it is unknown; that case is reported as 60 Hz below.
    SDL_DisplayMode desktop{};
    // A failed query or a zero-sized desktop falls back to kHeadlessMode instead of failing, so
    // adapter 0 always has a mode.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
        *mode = kHeadlessMode;
        return D3D_OK;
    }
    *mode = D3DDISPLAYMODE{static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h),
                           static_cast<UINT>(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60), D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps)
{
    if (adapter != D3DADAPTER_DEFAULT || !caps) {
        return D3DERR_INVALIDCALL;
    }
    *caps = D3D9TestHooks::CurrentCaps();
    return D3D_OK;
}

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (!device) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    // *device is already null here, so every failure below leaves the caller holding a null
    // pointer.
    if (adapter != D3DADAPTER_DEFAULT || !parameters) {
        return D3DERR_INVALIDCALL;
    }
    if (D3D9TestHooks::TakeCreateDeviceFailure()) {
        return D3DERR_NOTAVAILABLE;
    }
    // The device window in the parameters takes priority; the focus window is used only when that
    // one is null.
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    D3DCAPS9 caps = D3D9TestHooks::CurrentCaps();
    // The caps report the device type that was asked for; the behaviour flags are not read.
    caps.DeviceType = deviceType;
    return Device9::Create(this, window, caps, parameters, device);
}

}  // namespace Host

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    // Each successful call adds one start of the video subsystem, and the returned object's
    // destructor calls QuitVideoSubsystem.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    return new Host::Direct3D9();
}
