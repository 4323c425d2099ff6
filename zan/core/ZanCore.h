#pragma once

// The layout document library's core: what documents are made of and how they reach files and
// scripts.
//
//   io/        IFileIO and the factories through which every byte is read or written
//   serial/    serializable objects, class binders, property blocks and records
//   script/    script class registration (FlexibleClass, ZanResourceAllocator) and the
//              document and layer scripts (Script, LocalScript)
//   gx/        the graphics backend: the four drawing interfaces over the Direct3D device and
//              the shared handles of textures, surfaces and shaders (zan_gx_common4.h)
//   sprite/    the one drawable primitive, a screen-space textured quad
//   resource/  the resource base with its self handle, the resource classes and descriptors
//   document/  ZAN1 documents (ZanData), key frames, timelines, nested-document resources, the
//              layers with the layout contract every layout meets (LayerLayout), and the
//              controller and player that stage, tick and draw a document
//   libzan/    the script library over documents and players, and the plugin interface
//
// Each folder uses only the ones listed before it; the layouts (zan/view) build on all of them.
// What a document needs of a layout or a resource it asks through their virtual hooks.
//
// Threads: everything runs on the game thread except that a resource's counts may drop on the
// script collector's path; file objects belong to one thread at a time. Loads of one class never
// overlap (a class's read plan is shared).
//
// Limits: every count and length read from a file is bounded by the bytes present before it
// sizes anything; a bad file gives the load's failure result.

namespace Zan {

// Uses every binder of the library once, so that loaders find each class by its id. Start-up
// calls it (through InitializeGXCommon); calling it again does nothing new.
void RegisterCoreClasses();

}  // namespace Zan
