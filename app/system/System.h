#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/script/bind/Function.h"

#include "core/script/ServiceList.h"
#include "core/system/ISystem.h"

namespace Orrery {

namespace Renderer {
class IManager;
}

// The engine's central object. See ISystem for what each operation does.
class System final : public ISystem, public std::enable_shared_from_this<System> {
    struct CreateKey {};

public:
    // Through Create only: the object always lives in a shared allocation.
    explicit System(CreateKey);
    // A new system with its worker thread running.
    static std::shared_ptr<System> Create();
    // Replaces the global system reference; an empty reference clears it.
    static void SetInstance(std::shared_ptr<ISystem> system);
    static std::shared_ptr<ISystem> GetInstance();
    // The system registered on vm's service list, or null.
    static ISystem* FromVM(HSQUIRRELVM vm);

    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::shared_ptr<ISystem> GetShared() override;
    void Release() override;
    void Update() override;
    void SetGraphics(const std::shared_ptr<GX4::IGraphics>& graphics) override;
    void SetInput(const std::shared_ptr<GX4::IInput>& input) override;
    void SetSound(const std::shared_ptr<GX4::ISound>& sound) override;
    void AttachScriptTable(const Sqrat::Table& table) override;
    void AttachRootTable(HSQUIRRELVM vm) override;
    void SetFX(const std::shared_ptr<IFX>& fx) override;
    void CreateRenderer(const Sqrat::Table& table, const std::shared_ptr<GX4::IGraphics>& graphics) override;
    void InitIME(HWND window) override;
    void SetWindowHandle(HWND window) override;
    std::shared_ptr<GX4::IGraphics>* GetGraphics() override;
    std::shared_ptr<GX4::IInput>* GetInput() override;
    std::shared_ptr<GX4::ISound>* GetSound() override;
    std::shared_ptr<GX4::IME>* GetIME() override;
    HSQUIRRELVM* GetVM() override;
    Sqrat::Table* GetScriptTable() override;
    HWND GetWindowHandle() override;
    std::shared_ptr<GX4::D3D9Effect::Resource>* GetEffect(int index) override;
    GX4::TextureHandle* GetWorkTexture(int index) override;
    std::shared_ptr<IFX>* GetFX() override;
    std::shared_ptr<GX4::IGraphicsContext>* GetGraphicsContext() override;
    void DrawScriptFunction(const char* name) override;
    void Draw() override;
    void RestoreScreenTarget() override;
    bool IsPushKey(int key) override;
    bool IsKeyDown(int key) override;
    int GetKeyboardState() override;
    int GetJoyAxisState() override;
    int GetJoyButtonState() override;
    void SetGlobalUpdateFunction(const Sqrat::Object& value) override;
    void RegisterScriptFunctions(Sqrat::Table& table) override;
    void RegisterScriptClasses(Sqrat::Table& table) override;
    void DetachScriptObject(Sqrat::Object& object) override;
    void DetachScriptFunction(Sqrat::Function& function) override;
    void ReleaseScriptHandle(HSQOBJECT& handle) override;
    void PostTask(Task task) override;
    UpdateSignal* GetUpdateSignal() override;
    void DiscardTask(Task task) override;
    void PostTaskWithCallback(TaskWithResult task, const Sqrat::Object& callback) override;

private:
    void WorkerThreadMain();
    void CallGlobalUpdateFunction();
    // Game thread: calls and gives back the callback of a finished task.
    void DeliverCallback(std::uint64_t callbackId, bool result);

    std::shared_ptr<GX4::IGraphics> graphics_;
    std::shared_ptr<GX4::IInput> input_;
    std::shared_ptr<GX4::ISound> sound_;
    HSQUIRRELVM vm_ = nullptr;
    std::shared_ptr<IFX> fx_;
    std::shared_ptr<Renderer::IManager> renderer_;
    std::vector<std::shared_ptr<GX4::D3D9Effect::Resource>> effects_;
    std::shared_ptr<GX4::IME> ime_;
    HWND window_ = nullptr;
    std::mutex drawMutex_;
    std::vector<GX4::TextureHandle> workTextures_;
    std::shared_ptr<GX4::IGraphicsContext> noContext_;  // answered while there is no graphics
    std::unique_ptr<Sqrat::Table> scriptTable_;
    std::unique_ptr<Sqrat::Function> globalUpdateFunction_;
    // Release hooks: false while attached, true once Release has run and the machine is about
    // to close.
    std::atomic<bool> released_{false};
    ServiceNode serviceNode_;  // registers the system on the script machine
    bool registeredOnVM_ = false;

    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    std::deque<Task> tasks_;
    bool workerStopping_ = false;
    UpdateSignal updateSignal_;
    // Game thread only: the callbacks of posted tasks, until they are called.
    std::unordered_map<std::uint64_t, Sqrat::Function> pendingCallbacks_;
    std::uint64_t lastCallbackId_ = 0;
    std::thread worker_;
};

}  // namespace Orrery
