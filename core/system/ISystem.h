#pragma once

#include <squirrel.h>

#include <functional>
#include <memory>

#include "core/system/UpdateSignal.h"
#include "host/win32/Win32Types.h"

namespace GX4 {
class IGraphics;
class IGraphicsContext;
class IInput;
class ISound;
class IME;
struct TextureHandle;
namespace D3D9Effect {
struct Resource;
}
}  // namespace GX4

namespace Sqrat {
class Object;
class Table;
class Function;
}  // namespace Sqrat

namespace Orrery {

class IFX;

// The engine's central object: platform objects, effect and render managers, the per-tick update
// signal, the worker thread and the hooks through which engine objects give back script values.
// One instance per run (System::Create), reached through the global system reference and
// through the main machine's service list.
class ISystem {
public:
    using Task = std::function<void()>;
    using TaskWithResult = std::function<bool()>;

    virtual std::shared_ptr<ISystem> GetShared() = 0;
    virtual ~ISystem() = default;

    virtual void Release() = 0;
    // Fires the update signal once.
    virtual void Update() = 0;

    virtual void SetGraphics(const std::shared_ptr<GX4::IGraphics>& graphics) = 0;
    virtual void SetInput(const std::shared_ptr<GX4::IInput>& input) = 0;
    virtual void SetSound(const std::shared_ptr<GX4::ISound>& sound) = 0;
    // Adopts the "orrery" table, registers the system on the table's machine and binds the
    // script interface into it.
    virtual void AttachScriptTable(const Sqrat::Table& table) = 0;
    virtual void AttachRootTable(HSQUIRRELVM vm) = 0;
    virtual void SetFX(const std::shared_ptr<IFX>& fx) = 0;
    virtual void CreateRenderer(const Sqrat::Table& table,
                                const std::shared_ptr<GX4::IGraphics>& graphics) = 0;
    virtual void InitIME(HWND window) = 0;
    virtual void SetWindowHandle(HWND window) = 0;

    virtual std::shared_ptr<GX4::IGraphics>* GetGraphics() = 0;
    virtual std::shared_ptr<GX4::IInput>* GetInput() = 0;
    virtual std::shared_ptr<GX4::ISound>* GetSound() = 0;
    virtual std::shared_ptr<GX4::IME>* GetIME() = 0;
    virtual HSQUIRRELVM* GetVM() = 0;
    virtual Sqrat::Table* GetScriptTable() = 0;
    virtual HWND GetWindowHandle() = 0;
    // Valid index: 0 (the built-in 2D effect). Not checked.
    virtual std::shared_ptr<GX4::D3D9Effect::Resource>* GetEffect(int index) = 0;
    // Valid indices: 0 (256 x 256) and 1 (512 x 512). Not checked.
    virtual GX4::TextureHandle* GetWorkTexture(int index) = 0;
    virtual std::shared_ptr<IFX>* GetFX() = 0;
    virtual std::shared_ptr<GX4::IGraphicsContext>* GetGraphicsContext() = 0;

    // Draws through the named render-machine function, with the device state saved around it.
    virtual void DrawScriptFunction(const char* name) = 0;
    // Draws the scene through the render machine's render function.
    virtual void Draw() = 0;
    // Binds the back buffer as render target 0 and the default depth-stencil surface again:
    // each frame begins there, whatever a tick bound, and goes on there after the render
    // function. Game thread, render mutex held.
    virtual void RestoreScreenTarget() = 0;

    virtual bool IsPushKey(int key) = 0;
    virtual bool IsKeyDown(int key) = 0;
    virtual int GetKeyboardState() = 0;
    virtual int GetJoyAxisState() = 0;
    virtual int GetJoyButtonState() = 0;

    // A closure becomes the function called every tick (with the system table as `this`); any
    // other value clears it.
    virtual void SetGlobalUpdateFunction(const Sqrat::Object& value) = 0;
    virtual void RegisterScriptFunctions(Sqrat::Table& table) = 0;
    virtual void RegisterScriptClasses(Sqrat::Table& table) = 0;

    // Release hooks: an engine object calls the matching one before a script value it holds is
    // destroyed. After Release they only forget the handles, since the machine is about to close.
    virtual void DetachScriptObject(Sqrat::Object& object) = 0;
    virtual void DetachScriptFunction(Sqrat::Function& function) = 0;
    virtual void ReleaseScriptHandle(HSQOBJECT& handle) = 0;

    // Runs task on the worker thread. Callable from any thread.
    virtual void PostTask(Task task) = 0;
    virtual UpdateSignal* GetUpdateSignal() = 0;
    // Destroys the task without running it.
    virtual void DiscardTask(Task task) = 0;
    // Runs task on the worker thread; when callback is a closure it is called on the game thread
    // at the next tick with the task's result.
    virtual void PostTaskWithCallback(TaskWithResult task, const Sqrat::Object& callback) = 0;
};

}  // namespace Orrery
