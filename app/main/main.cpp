#include "app/startup/Startup.h"
#include "host/os/StartupStop.h"
#include "host/os/TerminationWatchdog.h"
#include "host/window/Window.h"

int main()
{
    // Before anything else: a request to end the program is kept from its first moment.
    Host::TerminationWatchdog::Install();
    Host::StartupStop("main");
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
}
