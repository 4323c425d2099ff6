#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/win32/Win32Types.h"

class IDirect3DDevice9;

namespace GX4 {

class RestoreCallback;

// The Direct3D 9 device of a window: its life, its display mode and the restore callbacks of
// the resources that depend on it.
class ID3D9Device {
public:
    virtual ~ID3D9Device() = default;
    // Not add-referenced.
    virtual IDirect3DDevice9* GetDevice() = 0;
    virtual bool Create(HWND window, std::int32_t width, std::int32_t height, bool vsync) = 0;
    virtual void Destroy() = 0;
    virtual void Attach(IDirect3DDevice9* device) = 0;
    virtual HWND GetWindow() = 0;
    // Registered as long as someone holds the returned pointer.
    virtual std::shared_ptr<RestoreCallback> CreateRestoreCallback(std::function<void()> lost,
                                                                   std::function<void()> restore) = 0;
    virtual void NotifyLost() = 0;
    virtual void NotifyRestore() = 0;
    virtual bool TestCooperativeLevel() = 0;
    virtual bool ApplyPresentParameters() = 0;
    virtual bool IsFullScreen() = 0;
    virtual bool IsVSync() = 0;
    virtual bool SetScreenMode(bool fullScreen, bool vsync) = 0;
    virtual bool ToggleScreenMode() = 0;
    virtual void SetScreenSize(std::int32_t width, std::int32_t height) = 0;
    // Either pointer may be null.
    virtual void GetScreenSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual void GetBackBufferSize(std::int32_t* width, std::int32_t* height) = 0;
};

}  // namespace GX4
