#include "app/startup/BootProgress.h"

#include "host/os/TerminationWatchdog.h"

#include <atomic>

namespace {

std::atomic<BootProgress*> gActive{nullptr};

}  // namespace

BootProgress::BootProgress(HSQUIRRELVM vm) : vm_(vm)
{
    gActive = this;
    sq_enabledebuginfo(vm_, SQTrue);
    sq_setnativedebughook(vm_, &BootProgress::OnDebugEvent);
}

BootProgress::~BootProgress()
{
    sq_setnativedebughook(vm_, nullptr);
    // The script machine is made without line information: the game's scripts run faster.
    sq_enabledebuginfo(vm_, SQFalse);
    gActive = nullptr;
    // The boot returned: it got somewhere.
    Host::TerminationWatchdog::MarkProgress();
}

void BootProgress::OnDebugEvent(HSQUIRRELVM, SQInteger type, const SQChar* source, SQInteger line, const SQChar*)
{
    // A coroutine made during the boot keeps the hook: after it, the calls find no boot.
    BootProgress* const active = gActive.load();
    if (type != 'l' || active == nullptr || !Host::TerminationWatchdog::QuitRequested())
        return;
    if (active->reached_.emplace(source, line).second)
        Host::TerminationWatchdog::MarkProgress();
}
