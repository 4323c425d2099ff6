#pragma once

// The layout document library's core: what documents are made of and how they reach files and
// scripts.
//
//   io/        IFileIO and the factories through which every byte is read or written
//   serial/    serializable objects, class binders, property blocks and records
//   script/    script class registration (FlexibleClass, ZanResourceAllocator) and the
//              document and layer scripts (Script, LocalScript)
//   resource/  the resource base with its self handle, the resource classes and descriptors
//   document/  ZAN1 documents (ZanData), key frames, timelines and nested-document resources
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
