#pragma once

// The layouts a document's layers show, drawn through the core's graphics backend
// (zan/core/gx); the layers, the player and the layout contract live in zan/core/document.
//
//   chip/     chip sheets (the chip resource and its file reader) and the tile-map layout
//   text/     the text layout: fonts, glyph pages, markup and placement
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
