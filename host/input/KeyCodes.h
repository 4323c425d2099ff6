#pragma once

#include <cstdint>

namespace Host {

// The DirectInput key code (the PC keyboard's set-1 scan code) of an SDL scancode, or 0 for a
// key that has none.
std::uint8_t ScancodeToDik(int scancode);

}  // namespace Host
