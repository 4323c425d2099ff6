#pragma once

#include "core/script/bind/Function.h"
#include "core/script/bind/Table.h"
#include "engine/render/IManager.h"

#include <squirrel.h>

#include <map>
#include <memory>
#include <string>

namespace GX4 {
class IGraphicsContext;
}

namespace Orrery::Renderer {

class CommandSlot;

// The render machine: a second script machine whose render function the system calls once a
// frame. Game scripts make command slots in the main machine and connect drawables to them;
// render scripts execute the slots. The render machine's foreign pointer is the manager; its
// shared foreign pointer is the main machine's service list, so engine objects made there find
// the system. Game thread only.
class Manager final : public IManager, public std::enable_shared_from_this<Manager> {
public:
    Manager();
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    bool Initialize(Sqrat::Table& table, const std::shared_ptr<GX4::IGraphics>& graphics) override;
    bool HasRenderFunction() override;
    void CallRenderFunction() override;
    void Render(const char* name) override;

    // Runs a script file in the render machine with the render root table as `this`.
    bool CompileFile(const std::string& path);
    // A new visible slot under name, replacing an earlier one of that name, whose routines are
    // disconnected (scripts may still hold it: it then draws nothing).
    std::shared_ptr<CommandSlot> CreateCommandSlot(const std::string& name);
    // The closure of that name in the render root table becomes the render function; anything
    // else leaves no render function.
    void SetRenderFunction(const std::string& name);
    const Sqrat::Table& SlotTable() const { return slotTable_; }
    HSQUIRRELVM RenderMachine() const { return renderMachine_; }

    // The manager of a render machine (its foreign pointer).
    static Manager* FromRenderMachine(HSQUIRRELVM v);
    // The graphics context, or null without graphics.
    GX4::IGraphicsContext* Context() const;

private:
    std::shared_ptr<GX4::IGraphics> graphics_;
    HSQUIRRELVM renderMachine_ = nullptr;
    HSQUIRRELVM mainMachine_ = nullptr;
    Sqrat::Table systemTable_;
    Sqrat::Table renderRoot_;
    Sqrat::Table slotTable_;
    Sqrat::Function renderFunction_;
    std::map<std::string, std::shared_ptr<CommandSlot>> slots_;
};

}  // namespace Orrery::Renderer
