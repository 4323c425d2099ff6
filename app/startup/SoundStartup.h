#pragma once

#include <memory>

#include "host/win32/Win32Types.h"

namespace GX4 {
class ISound;
}

// Makes the sound object and initialises it for the window. A sound device that cannot be
// opened leaves a working object without sound: start-up goes on.
std::shared_ptr<GX4::ISound> CreateGameSound(HWND window);
