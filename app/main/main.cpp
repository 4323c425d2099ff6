#include "app/startup/Startup.h"
#include "host/os/StartupStop.h"
#include "host/window/Window.h"

int main()
{
    Host::StartupStop("main");
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
}
