/*
 * Owns the render machine. Initialize creates it, links it to this manager and to the main
 * machine's services, binds the functions and classes, publishes the manager as `renderer` and
 * installs an empty default render function. Command slots are published in both machines, so game
 * scripts connect to them and render scripts execute them.
 */
#include "engine/render/Manager.h"

#include "core/script/ScriptHost.h"
#include "core/script/bind/Sqrat.h"
#include "engine/render/CommandSlot.h"
#include "engine/render/RenderFunctions.h"
#include "engine/render/RendererClasses.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery::Renderer {
namespace {

constexpr char kDefaultRenderFunction[] = "__RenderDefault";
constexpr char kDefaultRenderSource[] = "function __RenderDefault(){}";

}  // namespace

std::shared_ptr<IManager> CreateManager()
{
    return std::make_shared<Manager>();
}

Manager::Manager() = default;

Manager::~Manager()
{
    // Render-machine handles are released before sq_close closes the machine. The slots are
    // cleared so every drawable routine is disconnected, and `renderer` is removed so that
    // main-machine scripts no longer reach this manager.
    graphics_.reset();
    renderFunction_.Release();
    if (!systemTable_.IsNull() && systemTable_.IsMachineAlive())
        systemTable_.SetValue("renderer", nullptr);
    for (auto& [name, slot] : slots_)
        slot->Clear();
    systemTable_.Release();
    slotTable_.Release();
    renderRoot_.Release();
    if (renderMachine_ != nullptr)
        sq_close(renderMachine_);
    slots_.clear();
}

Manager* Manager::FromRenderMachine(HSQUIRRELVM v)
{
    return static_cast<Manager*>(sq_getforeignptr(v));
}

GX4::IGraphicsContext* Manager::Context() const
{
    if (!graphics_ || !*graphics_->GetContext())
        return nullptr;
    return graphics_->GetContext()->get();
}

bool Manager::Initialize(Sqrat::Table& table, const std::shared_ptr<GX4::IGraphics>& graphics)
{
    graphics_ = graphics;
    mainMachine_ = table.GetVM();
    renderMachine_ = CreateScriptVM();
    // FromRenderMachine reads this pointer back, which is how the render functions find the
    // graphics context.
    sq_setforeignptr(renderMachine_, this);
    sq_setsharedforeignptr(renderMachine_, sq_getsharedforeignptr(mainMachine_));

    renderRoot_ = Sqrat::RootTable(renderMachine_);
    RegisterRenderFunctions(renderRoot_);
    RegisterRendererClasses(renderRoot_);

    systemTable_ = table;
    RegisterRendererClasses(systemTable_);
    RegisterManagerClass(mainMachine_);
    systemTable_.SetValue("renderer", this);
    slotTable_ = Sqrat::Table(mainMachine_);

    const SQInteger top = sq_gettop(renderMachine_);
    // Compiling pushes the closure. Calling it with the root table as this defines __RenderDefault
    // there, and settop drops whatever was pushed, whether or not compiling succeeded.
    if (SQ_SUCCEEDED(sq_compilebuffer(renderMachine_, kDefaultRenderSource, sizeof kDefaultRenderSource - 1,
                                      kDefaultRenderFunction, SQFalse))) {
        sq_pushroottable(renderMachine_);
        sq_call(renderMachine_, 1, SQFalse, SQFalse);
    }
    sq_settop(renderMachine_, top);
    // If compiling failed, the name is missing and no render function is set.
    SetRenderFunction(kDefaultRenderFunction);
    return true;
}

bool Manager::HasRenderFunction()
{
    return !renderFunction_.IsNull();
}

void Manager::CallRenderFunction()
{
    if (renderFunction_.IsNull())
        return;
    // A copy: the render function may replace itself while it runs.
    const Sqrat::Function function = renderFunction_;
    function.Execute();
}

void Manager::Render(const char* name)
{
    const Sqrat::Object value = renderRoot_.GetSlot(name);
    // A name that is missing or not callable is ignored. The context's state cache is invalidated
    // before each call.
    if (value.GetType() != OT_CLOSURE && value.GetType() != OT_NATIVECLOSURE)
        return;
    const Sqrat::Function function(renderRoot_, value);
    if (GX4::IGraphicsContext* context = Context())
        context->InvalidateStateCache();
    function.Execute();
}

bool Manager::CompileFile(const std::string& path)
{
    return Orrery::CompileFile(renderMachine_, path.c_str(), renderRoot_);
}

std::shared_ptr<CommandSlot> Manager::CreateCommandSlot(const std::string& name)
{
    auto slot = std::make_shared<CommandSlot>();
    std::shared_ptr<CommandSlot>& entry = slots_[name];
    // slots_[name] inserts an empty entry for a new name, so this check only fires when a name
    // repeats.
    if (entry)
        entry->Clear();
    entry = slot;
    slotTable_.SetValue(name.c_str(), slot);
    renderRoot_.SetValue(name.c_str(), slot);
    return slot;
}

void Manager::SetRenderFunction(const std::string& name)
{
    const Sqrat::Object value = renderRoot_.GetSlot(name.c_str());
    // Only script closures qualify here. A native closure of that name, which Render would accept,
    // leaves no render function.
    if (value.GetType() == OT_CLOSURE)
        renderFunction_ = Sqrat::Function(renderRoot_, value);
    else
        renderFunction_ = Sqrat::Function();
}

}  // namespace Orrery::Renderer
