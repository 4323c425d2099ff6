#pragma once

// The engine's script-visible input objects: DeviceMapping, InputState, InputGlobal,
// InputSingle, InputMulti and InputRecorder.
//
// Each class derives from its platform class (platform/input) and from Orrery::Object: scripts
// construct instances with no arguments, every instance comes from its class's pool and is
// shared between the script value and the engine, and its constructor attaches it to the system,
// through which it finds the platform input object (core/system/SystemDevices.h).
//
// Threads: every script method runs on the game thread. Input objects update only when the
// game's script calls their Update, once per tick, after the platform input object has polled.
// The input recorder shares its word storage with network play's receive threads
// (platform/input/InputRecorder.h).
//
// Limits: replay header blocks are read only when whole (engine/replay/ReplayHeader.h: at most
// 1,024,000 serialised bytes); InputState has slots 0 to 127; an InputMulti never becomes its
// own member; EnumFile patterns follow GX4::FileFinder's limits.

#include "engine/input/InputClasses.h"
#include "engine/input/InputDeviceOfValue.h"
