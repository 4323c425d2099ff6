#include "app/startup/Startup.h"
#include "host/window/Window.h"

int main()
{
    return WinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT);
}
