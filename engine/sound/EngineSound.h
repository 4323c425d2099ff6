#pragma once

// The engine's script-visible sound objects: SoundPlayer, StreamingSoundPlayer and
// VolumeController.
//
// Each class derives from its platform class (platform/sound) and from Orrery::Object: scripts
// construct instances with no arguments, every instance comes from its class's pool and is
// shared between the script value and the engine, and its constructor attaches it to the system,
// through which it finds the platform sound object (core/system/SystemDevices.h).
//
// Threads: every script method runs on the game thread. Sound fades and stream refills run on
// the sound worker (platform/sound); a streaming player handed to the background is held by a
// receiver of the system's update signal, on the game thread, until its ring stops.
//
// Limits: a VolumeController never becomes its own member.

#include "engine/sound/SoundClasses.h"
