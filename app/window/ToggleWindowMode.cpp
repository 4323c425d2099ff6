#include "app/window/ToggleWindowMode.h"

#include "app/game/AppState.h"
#include "app/game/SetWindowMode.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Function.h"
#include "app/system/System.h"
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
    if (SQ_FAILED(sq_call(vm, 1, SQFalse, SQFalse)))
        Orrery::ReportScriptError("SaveSystemConfig", Sqrat::LastErrorText(vm));
}

}  // namespace

void RecordWindowMode(HSQUIRRELVM vm, bool fullScreen)
{
    if (vm == nullptr)
        return;
    {
        StackGuard guard(vm);
        if (!PushRootSlot(vm, "config_data") || sq_gettype(vm, -1) != OT_TABLE)
            return;
        sq_pushstring(vm, "window_mode", -1);
        if (SQ_FAILED(sq_rawget(vm, -2)) || sq_gettype(vm, -1) == OT_NULL)
            return;  // the key must already exist for the switch to be recorded
        sq_pop(vm, 1);
        sq_pushstring(vm, "window_mode", -1);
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

    std::shared_lock shared(app.sharedLock);
    std::lock_guard render(app.renderMutex);

    const float oldLetterboxX = app.letterboxX;
    const float oldLetterboxY = app.letterboxY;
    std::int32_t oldScreenWidth = app.logicalWidth;
    std::int32_t oldScreenHeight = app.logicalHeight;
    graphics->GetScreenSize(&oldScreenWidth, &oldScreenHeight);
    const bool wasVsync = graphics->IsVSync();

    if (graphics->IsFullScreen()) {
        app.letterboxX = 0.0f;
        app.letterboxY = 0.0f;
        graphics->SetScreenSize(app.logicalWidth, app.logicalHeight);
    } else {
        app.letterboxX = static_cast<float>(app.displayWidth - app.logicalWidth) * 0.5f;
        app.letterboxY = static_cast<float>(app.displayHeight - app.logicalHeight) * 0.5f;
        graphics->SetScreenSize(app.displayWidth, app.displayHeight);
    }
    const bool toFullScreen = !graphics->IsFullScreen();
    const bool toggled = graphics->ToggleScreenMode();
    if (!toggled && toFullScreen)
        ReportNoFullScreen(app.displayWidth, app.displayHeight);
    if (!toggled || (toFullScreen && !ConfirmFullScreen(*graphics, oldScreenWidth, oldScreenHeight, false, wasVsync))) {
        app.letterboxX = oldLetterboxX;
        app.letterboxY = oldLetterboxY;
        graphics->SetScreenSize(oldScreenWidth, oldScreenHeight);
        return false;
    }
    FollowFullScreenMode(*graphics);
    // Pacing follows the device whether or not the scripts record the switch.
    app.vsyncInUse = graphics->IsVSync();
    RecordWindowMode(*system->GetVM(), graphics->IsFullScreen());
    return true;
}

void RequestToggleWindowMode()
{
    auto system = Orrery::System::GetInstance();
    if (!system)
        return;
    Orrery::ConnectOnce(*system->GetUpdateSignal(), [] { ToggleWindowMode(); });
}
