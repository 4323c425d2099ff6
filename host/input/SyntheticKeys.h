#pragma once

#include <cstdint>

namespace Host {

// Queues an SDL key event for the DirectInput key code dik, as the keyboard would send it: the
// input devices see the key held (down) or let go. False for a code no SDL key maps to, or
// when the event queue refuses it. Any thread, after SDL's video subsystem is up.
bool PushSyntheticKey(std::uint8_t dik, bool down);

}  // namespace Host
