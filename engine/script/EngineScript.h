#pragma once

// The engine's script-visible sound and input objects.
//
// Each class derives from its platform class (platform/sound, platform/input) and from
// Orrery::Object: scripts construct instances with no arguments, every instance comes from its
// class's pool and is shared between the script value and the engine, and its constructor
// attaches it to the system, through which it finds the platform sound or input object.
//
// Threads: every script method runs on the game thread. Sound fades and stream refills run on
// the sound worker (platform/sound); a streaming player handed to the background is held by a
// receiver of the system's update signal, on the game thread, until its ring stops. Input
// objects update only when the game's script calls their Update, once per tick, after the
// platform input object has polled. The input recorder shares its word storage with network
// play's receive threads (platform/input/InputRecorder.h).
//
// Limits: replay header blocks are read only when whole (engine/replay/ReplayHeader.h: at most
// 1,024,000 serialised bytes); InputState has slots 0 to 127; an InputMulti or a
// VolumeController never becomes its own member; EnumFile patterns follow GX4::FileFinder's
// limits.

#include "engine/script/InputClasses.h"
#include "engine/script/InputDeviceOfValue.h"
#include "engine/script/SoundClasses.h"
