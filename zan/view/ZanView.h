#pragma once

// The layout player, its layers and layouts, drawn through the library's graphics backend.
//
//   gx/       the backend: the four drawing interfaces over the Direct3D device and the shared
//             handles of textures, surfaces and shaders (zan_gx_common4.h)
//   sprite/   the one drawable primitive, a screen-space textured quad
//   layer/    layers (tree, keys, queued blits, their script face "Zan::Layer" with its member
//             lookup) and the layout contract every layout meets
//   player/   the document controller and the player: stage, ticks, frames, the commands its
//             scripts queue and the script class "Zan::Player"
//   chip/     chip sheets (the chip resource and its file reader) and the tile-map layout
//   here      the layouts (sprite, mesh, nested document, reserved slot, the engine's render
//             layout) and start-up
//
// Script values that outlive their objects: players, layers and layouts cut their script
// instances loose when they go, so a script that kept one gets an error, never freed memory.
//
// Threads: the game thread draws and updates; only the backend's device-loss handlers run on the
// resetting thread. Limits: records read through the foundation's binders are bounded by the
// bytes present.

namespace Zan {

// Uses the binder of every layout class of this folder, so loaders find each by its id (the
// game's render layout under both of its keys). Start-up calls it through InitializeGXCommon.
void RegisterViewClasses();

}  // namespace Zan
