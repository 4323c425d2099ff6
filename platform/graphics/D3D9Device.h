#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/RestoreCallback.h"

class IDirect3D9;

namespace GX4 {

class D3D9Device;

// The first device whose Create succeeded; cleared by that device's Destroy.
extern std::atomic<D3D9Device*> CurrentD3D9Device;

// Owns the Direct3D object and device of the main window. Every operation on the device's life
// (create, test, reset or mode change, release) runs as a numbered command on the thread that
// owns the window (or, without a window, on a device thread of its own); callers wait for it.
class D3D9Device : public ID3D9Device, public std::enable_shared_from_this<D3D9Device> {
public:
    // Command codes.
    enum : std::int32_t {
        kCommandCreateDevice = 0,
        kCommandReleaseDevice = 1,
        kCommandTestCooperativeLevel = 2,
        kCommandChangeMode = 3,
    };

    // One queued command for the device thread.
    struct Message {
        std::int32_t code = 0;
        std::latch* barrier = nullptr;  // the sender waits until the thread counts it down
        std::int32_t* result = nullptr;
    };

    D3D9Device();
    ~D3D9Device() override;

    IDirect3DDevice9* GetDevice() override;
    bool Create(HWND window, std::int32_t width, std::int32_t height, bool vsync) override;
    void Destroy() override;
    void Attach(IDirect3DDevice9* device) override;
    HWND GetWindow() override;
    std::shared_ptr<RestoreCallback> CreateRestoreCallback(std::function<void()> lost,
                                                           std::function<void()> restore) override;
    void NotifyLost() override;
    void NotifyRestore() override;
    bool TestCooperativeLevel() override;
    bool ApplyPresentParameters() override;
    bool IsFullScreen() override;
    bool IsVSync() override;
    bool SetScreenMode(bool fullScreen, bool vsync) override;
    bool ToggleScreenMode() override;
    void SetScreenSize(std::int32_t width, std::int32_t height) override;
    void GetScreenSize(std::int32_t* width, std::int32_t* height) override;
    void GetBackBufferSize(std::int32_t* width, std::int32_t* height) override;

    virtual void AddRestoreTarget(RestoreCallback* callback);
    virtual void RemoveRestoreTarget(RestoreCallback* callback);
    // On the calling thread: NotifyLost, reset with the current parameters, NotifyRestore.
    virtual bool Reset();

private:
    std::int32_t SendCommand(std::int32_t code);
    std::int32_t ExecuteCommand(std::int32_t code);
    std::int32_t CreateDevice();
    void ReleaseDevice();
    std::int32_t ChangeMode(D3DPRESENT_PARAMETERS parameters);
    // False when a full-screen mode of the screen size is not offered (nothing is changed then).
    bool BuildPresentParameters(bool fullScreen, bool vsync);
    void DeviceThreadMain();
    void CallRestoreTargets(std::function<void()> RestoreCallback::*which);

    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DDISPLAYMODE displayMode_{};
    D3DPRESENT_PARAMETERS presentParameters_{};
    D3DPRESENT_PARAMETERS pendingParameters_{};
    std::int32_t screenWidth_ = 0;
    std::int32_t screenHeight_ = 0;
    // Desktop composition is never switched, so these stay empty.
    void* dwmLibrary_ = nullptr;
    bool compositionWasEnabled_ = false;
    // Registration order, no duplicates; each registration numbered.
    struct RestoreTarget {
        RestoreCallback* callback;
        std::uint64_t registration;
    };
    std::vector<RestoreTarget> restoreTargets_;
    std::uint64_t registrations_ = 0;
    std::recursive_mutex restoreMutex_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Message> commandQueue_;
    std::thread deviceThread_;
};

}  // namespace GX4
