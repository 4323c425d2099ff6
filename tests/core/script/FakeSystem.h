/*
 * A do-nothing ISystem for engine-object tests: Register stamps its node with the ISystem base
 * pointer and type and appends it to a VM's service list, and Unregister removes that same node.
 * Every other override is empty or answers nullptr, zero, false or an empty handle, so code that
 * asks the system for graphics, input, sound or a VM gets nothing to use. GetShared depends on
 * shared_from_this, so an instance must be owned by a std::shared_ptr.
 */
#pragma once

#include "core/script/ServiceList.h"
#include "core/system/ISystem.h"

#include <memory>

// A system that only registers itself on a machine's service list, for tests of engine objects.
class FakeSystem : public Orrery::ISystem, public std::enable_shared_from_this<FakeSystem> {
public:
    // Throws std::bad_weak_ptr if no std::shared_ptr owns this object.
    std::shared_ptr<ISystem> GetShared() override { return shared_from_this(); }

    void Register(HSQUIRRELVM v)
    {
        // Converted to the ISystem base before being stored, so the pointer matches the type
        // recorded beside it.
        node.object = static_cast<ISystem*>(this);
        node.type = &typeid(Orrery::ISystem);
        Orrery::AppendService(v, node);
    }
    // Removes the same node Register appended; pass the same VM.
    void Unregister(HSQUIRRELVM v) { Orrery::RemoveService(v, node); }

    // Filled in by Register; its object and type are set each time Register is called.
    Orrery::ServiceNode node;

    void Release() override {}
    void Update() override {}
    void SetGraphics(const std::shared_ptr<GX4::IGraphics>&) override {}
    void SetInput(const std::shared_ptr<GX4::IInput>&) override {}
    void SetSound(const std::shared_ptr<GX4::ISound>&) override {}
    void AttachScriptTable(const Sqrat::Table&) override {}
    void AttachRootTable(HSQUIRRELVM) override {}
    void SetFX(const std::shared_ptr<Orrery::IFX>&) override {}
    void CreateRenderer(const Sqrat::Table&, const std::shared_ptr<GX4::IGraphics>&) override {}
    void InitIME(HWND) override {}
    void SetWindowHandle(HWND) override {}
    // Each getter answers nullptr rather than a pointer to a held object.
    std::shared_ptr<GX4::IGraphics>* GetGraphics() override { return nullptr; }
    std::shared_ptr<GX4::IInput>* GetInput() override { return nullptr; }
    std::shared_ptr<GX4::ISound>* GetSound() override { return nullptr; }
    std::shared_ptr<GX4::IME>* GetIME() override { return nullptr; }
    HSQUIRRELVM* GetVM() override { return nullptr; }
    Sqrat::Table* GetScriptTable() override { return nullptr; }
    HWND GetWindowHandle() override { return HWND(); }
    std::shared_ptr<GX4::D3D9Effect::Resource>* GetEffect(int) override { return nullptr; }
    GX4::TextureHandle* GetWorkTexture(int) override { return nullptr; }
    std::shared_ptr<Orrery::IFX>* GetFX() override { return nullptr; }
    std::shared_ptr<GX4::IGraphicsContext>* GetGraphicsContext() override { return nullptr; }
    void DrawScriptFunction(const char*) override {}
    void Draw() override {}
    void RestoreScreenTarget() override {}
    // Input queries always report no key pressed and zeroed keyboard and joystick state.
    bool IsPushKey(int) override { return false; }
    bool IsKeyDown(int) override { return false; }
    int GetKeyboardState() override { return 0; }
    int GetJoyAxisState() override { return 0; }
    int GetJoyButtonState() override { return 0; }
    void SetGlobalUpdateFunction(const Sqrat::Object&) override {}
    void RegisterScriptFunctions(Sqrat::Table&) override {}
    void RegisterScriptClasses(Sqrat::Table&) override {}
    void DetachScriptObject(Sqrat::Object&) override {}
    void DetachScriptFunction(Sqrat::Function&) override {}
    void ReleaseScriptHandle(HSQOBJECT&) override {}
    // Tasks are dropped without running, and callbacks given with them are never called.
    void PostTask(Task) override {}
    Orrery::UpdateSignal* GetUpdateSignal() override { return nullptr; }
    void DiscardTask(Task) override {}
    void PostTaskWithCallback(TaskWithResult, const Sqrat::Object&) override {}
};
