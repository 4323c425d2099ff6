/*
 * Switches between full screen and window and records the choice in the scripts' config.
 * RequestToggleWindowMode, called on the window thread, connects a one-shot slot so
 * ToggleWindowMode runs at the game thread's next tick. There it flips the mode at the display
 * size and, on success, writes config_data.window_mode and calls the script's SaveSystemConfig.
 * StackGuard resets the script machine's stack on each way out of these accesses.
 */
#include "app/window/ToggleWindowMode.h"

#include "app/game/AppState.h"
#include "app/game/ScreenModeSwitch.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Function.h"
#include "app/system/System.h"
#include "host/progress/ScriptTime.h"
#include "platform/graphics/IGraphics.h"

namespace {

// Restores the stack height on every path out of the script access.
class StackGuard {
public:
    explicit StackGuard(HSQUIRRELVM vm) : vm_(vm), top_(sq_gettop(vm)) {}
    ~StackGuard() { sq_settop(vm_, top_); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    HSQUIRRELVM vm_;
    SQInteger top_;
};

// Leaves the root table, and on success the named value, on the stack; the caller's StackGuard
// clears them.
bool PushRootSlot(HSQUIRRELVM vm, const char* name)
{
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    return SQ_SUCCEEDED(sq_rawget(vm, -2));
}

void CallSaveSystemConfig(HSQUIRRELVM vm)
{
    StackGuard guard(vm);
    if (!PushRootSlot(vm, "SaveSystemConfig"))
        return;
    const SQObjectType type = sq_gettype(vm, -1);
    if (type != OT_CLOSURE && type != OT_NATIVECLOSURE)
        return;
    sq_pushroottable(vm);  // `this`
    Host::ScriptRuns script;
    // One argument, the root table as `this`; no return value is kept.
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQFalse)))
        Orrery::ReportScriptError("SaveSystemConfig", Sqrat::LastErrorText(vm));
}

}  // namespace

void RecordWindowMode(HSQUIRRELVM vm, bool fullScreen)
{
    if (vm == nullptr)
        return;
    {
        // Scoped, so the stack is back to its height before SaveSystemConfig is called.
        StackGuard guard(vm);
        if (!PushRootSlot(vm, "config_data") || sq_gettype(vm, -1) != OT_TABLE)
            return;
        sq_pushstring(vm, "window_mode", -1);
        if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) == OT_NULL)
            return;  // the key must already exist for the switch to be recorded
        // The value is popped so the key and new value sit above config_data, which -3 then names.
        sq_pop(vm, 1);
        sq_pushstring(vm, "window_mode", -1);
        // 1 for full screen, 0 for window.
        sq_pushinteger(vm, fullScreen ? 1 : 0);
        sq_newslot(vm, -3, SQFalse);
    }
    CallSaveSystemConfig(vm);
}

bool ToggleWindowMode()
{
    AppState& app = App();
    auto system = Orrery::System::GetInstance();
    if (!system)
        return false;
    std::shared_ptr<GX4::IGraphics> graphics = *system->GetGraphics();
    if (!graphics)
        return false;
    // The other mode at the display size, keeping vsync and the half rate.
    const ScreenModeRequest request{app.displayWidth, app.displayHeight, !graphics->IsFullScreen(), graphics->IsVSync(),
                                    app.halfRate};
    // When the switch fails nothing is recorded.
    if (!SwitchScreenMode(request))
        return false;
    // Read after the switch, so the new mode is recorded.
    RecordWindowMode(*system->GetVM(), graphics->IsFullScreen());
    return true;
}

void RequestToggleWindowMode()
{
    auto system = Orrery::System::GetInstance();
    if (!system)
        return;
    // Runs at the next tick; each request toggles once.
    Orrery::ConnectOnce(*system->GetUpdateSignal(), [] { ToggleWindowMode(); });
}
