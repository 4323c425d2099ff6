#pragma once

// How a frame's scene is drawn: the render machine, command slots, render targets and cameras.
//
// The render manager (Manager.h) owns a second script machine. Each frame the system calls its
// render function there; the render script sets render states and executes command slots
// (CommandSlot.h), each an ordered list of draw routines that drawables connect with
// ConnectRenderSlot from the game's machine. A render target (RenderTarget.h) connected to a
// slot redirects what the slot draws after it into its texture; when the render function
// returns, the system binds the back buffer and its depth buffer again. Cameras (Camera2D.h,
// Camera3D.h) connected to a slot hand their matrices to the graphics context and the effect
// manager whenever the slot executes.
//
// Threads: everything here runs on the game thread, the render machine only inside the frame
// under the system's draw mutex; the two machines never run at the same time.
//
// Lifetimes: slots are owned by the manager and shared with the script instances that name
// them; a slot replaced by a slot of the same name loses its routines. Drawables keep their own
// connections and cut them when destroyed; a connection never keeps its drawable alive.

#include "engine/render/CameraClasses.h"
#include "engine/render/IManager.h"
