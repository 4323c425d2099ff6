#pragma once

// 2D sprite animation: the data a set holds and how it gets there.
//
// An AnimationSet2D (AnimationSet2D.h) owns takes (Actor2DTakeData.h), chained into motions
// and found by motion id through a sorted take table; each take owns its key frames, which point
// to layers (AnimationLayer.h) the set owns: sprite layers, mask sprite layers drawn through a
// work texture and a mask binder (MaskBinder.h), and effect layers shared by a take's key
// frames. Layers and their source records come from four process-wide pools (LayerPool.h).
//
// Loading (AnimationFileReader.h) reads an animation data file field by field through the
// descrambling read into a scratch set; every count and index is bounded by the bytes present,
// and only a file that read cleanly is merged, so a failed load changes nothing.
//
// Playing: an AnimationController2D (AnimationController2D.h, on AnimationControllerBase.h)
// holds a set, selects motion, take and key frame, advances by its speed each Update, keeps
// one pooled layer controller per layer of the current key frame (LayerControllers.h) and the
// key frame's collision entries (ActorCollisionData.h: Bullet ghost objects that follow the
// controller's body or rotated transform), and draws from a snapshot taken by PrepareDraw.
// Derived controllers change only how the key frame shows: AnimationControllerStencil (writes or
// tests stencil values; the device state is put back by ScopedStateBlock),
// AnimationControllerTrail (a ribbon through the world positions it passed),
// AnimationControllerTrim (a script-chosen rectangle of the first sprite layer);
// AnimationControllerNull plays and draws nothing. Aura and Afterimage follow a 2D controller
// weakly and draw copies of its key frames (scaled and fading, or a trail of past records).
//
// 3D models and effects: AnimationSet3D (motion -> mesh and take) played by
// AnimationController3D through a take player and a mesh player; AnimationSetFX (motion ->
// effect binary) played by AnimationControllerFX through an effect of the effect manager. Both
// controllers keep a frame counter of their own (CountingController.h). Their sets lock their
// motion maps, since a background load fills them on the worker.
//
// Threads: a set belongs to the game thread, except while a background load fills it on the
// System's worker (scripts must wait for its callback). Texture creation and effect-binary
// loads may run on the worker: the graphics object keeps CPU copies and uploads on the
// rendering thread. The layer and source pools lock; the layer-controller pools, the stencil
// counter, auras and afterimages belong to the game thread.
//
// Limits: a key frame has at most 127 layers and 127 boxes per list; composed paths stay below
// 260 bytes; on disk, names from a file never leave its folder.

#include "engine/animation/Animation2DProperty.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationSet2D.h"
